// Shared helpers of the artwork program: the brand colours, the Chinese font and writing PNGs.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace artwork {

// Brand palette.
inline const QColor kBlue{0x18, 0x47, 0xB3};      // deep brand blue, the navigation bar
inline const QColor kBlueDark{0x10, 0x34, 0x8A};  // shadows and pressed states
inline const QColor kBlueMid{0x2F, 0x6B, 0xE0};   // gradient partner of kBlue
inline const QColor kBlueLight{0x6F, 0x9C, 0xF2}; // highlights
inline const QColor kBluePale{0xE8, 0xEF, 0xFB};  // quiet backgrounds
inline const QColor kOrange{0xFF, 0x8A, 0x00};    // accent, used sparingly
inline const QColor kOrangeLight{0xFF, 0xB1, 0x3D};
inline const QColor kInk{0x1F, 0x2D, 0x45}; // dark text

// Checks that the Noto Sans CJK SC (or Noto Sans SC) family is installed; returns its name, or an
// empty string when neither is found.
QString findCjkFamily();

// The Chinese UI font at a pixel size and weight. findCjkFamily() must have succeeded before.
QFont cjkFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// A transparent ARGB image of the given size.
QImage blankImage(int width, int height);

// Sets antialiasing and smooth transforms on a painter.
void prepare(QPainter& painter);

// Writes an image as PNG into dir; prints the file name and size, exits the program on failure.
void savePng(const QImage& image, const QString& dir, const QString& name);

// Draws an isometric box whose lid's top corner is at top: half width w, lid half height h and
// side height depth, with the colours of the lid and of the left and right sides.
void drawCube(QPainter& painter, QPointF top, double w, double h, double depth, const QColor& lid,
              const QColor& left, const QColor& right);

// A colour with an alpha in 0..1.
QColor withAlpha(QColor color, double alpha);

} // namespace artwork
