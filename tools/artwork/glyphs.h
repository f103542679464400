// Line-art glyphs of the navigation bar and the banners, and the application icon.
#pragma once

#include <QColor>
#include <QPainter>

namespace artwork {

enum class Glyph { Home, Single, List, Shop, Gear, Watch, Help, Question, Power, Chat };

// Draws a glyph into the box (0,0)-(48,48) of the painter's current coordinates, in color, with
// lines of the given width (in the same 48-unit coordinates).
void drawGlyph(QPainter& painter, Glyph glyph, const QColor& color, double lineWidth);

// Draws the application icon into the box (0,0)-(256,256) of the painter's current coordinates.
// simple leaves out the fine details that blur at 16 and 24 pixels.
void drawAppIcon(QPainter& painter, bool simple);

} // namespace artwork
