/*
 * Draws the line icons on a 48-unit grid and the application icon on a 256-unit one, as vector
 * shapes that follow the painter's transform. drawGlyph sets a pen in the glyph's colour and no
 * brush, then calls one helper that counts on this state. Helpers with solid parts also get the
 * colour, fill with the pen off and put the painter back. drawAppIcon stands apart and sets its
 * own brushes.
 */
#include "glyphs.h"

#include "paint_kit.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>

namespace artwork {

namespace {

QPen linePen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void drawHome(QPainter& p) {
  QPainterPath roof;
  roof.moveTo(6.5, 23.5);
  roof.lineTo(24, 8.5);
  roof.lineTo(41.5, 23.5);
  p.drawPath(roof);
  QPainterPath body;
  // The walls start at y 20, just under the roof line, which passes x 11.5 at about 19.2; the path
  // stays open so that no line runs across the top.
  body.moveTo(11.5, 20);
  body.lineTo(11.5, 39.5);
  body.lineTo(36.5, 39.5);
  body.lineTo(36.5, 20);
  p.drawPath(body);
  QPainterPath door;
  door.moveTo(19.5, 39.5);
  door.lineTo(19.5, 29.5);
  door.quadTo(19.5, 27.5, 21.5, 27.5);
  door.lineTo(26.5, 27.5);
  door.quadTo(28.5, 27.5, 28.5, 29.5);
  door.lineTo(28.5, 39.5);
  p.drawPath(door);
  p.drawLine(QPointF(33, 10), QPointF(33, 15.5)); // chimney
}

void drawSingle(QPainter& p) {
  QPainterPath cube;
  cube.moveTo(24, 7.5);
  cube.lineTo(39.5, 15.5);
  cube.lineTo(39.5, 32.5);
  cube.lineTo(24, 40.5);
  cube.lineTo(8.5, 32.5);
  cube.lineTo(8.5, 15.5);
  cube.closeSubpath();
  p.drawPath(cube);
  QPainterPath inner;
  inner.moveTo(8.5, 15.5);
  inner.lineTo(24, 23.5);
  inner.lineTo(39.5, 15.5);
  inner.moveTo(24, 23.5);
  inner.lineTo(24, 40.5);
  p.drawPath(inner);
  QPainterPath tape; // the parcel's tape across the lid
  tape.moveTo(16.25, 11.5);
  tape.lineTo(31.75, 19.5);
  tape.lineTo(31.75, 25.5);
  p.drawPath(tape);
}

void drawList(QPainter& p, const QColor& color) {
  const double ys[] = {13.5, 24, 34.5};
  for (double y : ys) {
    p.save();
    // With the pen on, each square would grow by half a line width per side; restore brings the
    // pen back for the line beside it.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(6.5, y - 3.5, 7, 7), 1.8, 1.8);
    p.restore();
    p.drawLine(QPointF(20.5, y), QPointF(41, y));
  }
}

void drawShop(QPainter& p) {
  QPainterPath awning;
  awning.moveTo(11, 8.5);
  awning.lineTo(37, 8.5);
  awning.lineTo(41, 18);
  const double scallop = 34.0 / 4.0;
  double x = 41;
  for (int i = 0; i < 4; ++i) {
    // Sweeping -180 from angle 0 goes clockwise from the right end through the bottom, so each
    // scallop hangs below y 18 and ends where the next begins: 41, 32.5, 24, 15.5, 7.
    awning.arcTo(QRectF(x - scallop, 18 - scallop / 2, scallop, scallop), 0, -180);
    x -= scallop;
  }
  awning.closeSubpath();
  p.drawPath(awning);
  QPainterPath ribs;
  for (int i = 1; i < 4; ++i) {
    const double bottom = 41 - i * scallop;
    const double top = 11 + i * (26.0 / 4.0);
    ribs.moveTo(top, 8.5);
    ribs.lineTo(bottom, 18);
  }
  p.drawPath(ribs);
  QPainterPath body;
  body.moveTo(10.5, 24);
  body.lineTo(10.5, 39.5);
  body.lineTo(37.5, 39.5);
  body.lineTo(37.5, 24);
  p.drawPath(body);
  QPainterPath door;
  door.moveTo(19.5, 39.5);
  door.lineTo(19.5, 30);
  door.lineTo(28.5, 30);
  door.lineTo(28.5, 39.5);
  p.drawPath(door);
}

void drawGear(QPainter& p) {
  QPainterPath gear;
  gear.addEllipse(QPointF(24, 24), 12.5, 12.5);
  for (int i = 0; i < 8; ++i) {
    QPainterPath tooth;
    tooth.addRoundedRect(QRectF(-4, -17.5, 8, 9), 1.5, 1.5);
    QTransform t;
    // QTransform applies the last call first, so a tooth is turned about the origin and then moved
    // to the centre; the other order would swing it around the corner of the box. The extra 22.5
    // degrees puts a gap at the top.
    t.translate(24, 24);
    t.rotate(i * 45.0 + 22.5);
    // A tooth spans the radii 8.5 to 17.5 and so overlaps the 12.5 disc; the union drops the inner
    // edges, which would otherwise be stroked.
    gear = gear.united(t.map(tooth));
  }
  p.drawPath(gear.simplified());
  p.drawEllipse(QPointF(24, 24), 5, 5);
}

// The supplier watch: a price line going up and down, under a magnifier.
void drawWatch(QPainter& p) {
  QPainterPath line;
  line.moveTo(5, 30);
  line.lineTo(12, 22);
  line.lineTo(18, 27);
  line.lineTo(26, 12);
  p.drawPath(line);
  p.drawLine(QPointF(26, 12), QPointF(21, 13));
  p.drawLine(QPointF(26, 12), QPointF(27.5, 17));
  p.drawEllipse(QPointF(29, 29), 9.5, 9.5);
  p.drawLine(QPointF(36, 36), QPointF(43, 43));
}

void drawQuestion(QPainter& p, const QColor& color, double lineWidth) {
  QPainterPath mark;
  mark.moveTo(18.2, 19.2);
  mark.cubicTo(18.2, 15.6, 20.8, 13.4, 24.1, 13.4);
  mark.cubicTo(27.6, 13.4, 30, 15.6, 30, 18.8);
  mark.cubicTo(30, 21.6, 28, 22.9, 26.2, 24.1);
  mark.cubicTo(24.7, 25.1, 24, 26.1, 24, 28.3);
  p.drawPath(mark);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The dot grows with the line: at width 3 it is 4.32 across, a little wider than the stroke.
  p.drawEllipse(QPointF(24, 34), lineWidth * 0.72, lineWidth * 0.72);
  p.restore();
}

void drawHelp(QPainter& p, const QColor& color, double lineWidth) {
  p.drawEllipse(QPointF(24, 24), 17, 17);
  drawQuestion(p, color, lineWidth);
}

void drawPower(QPainter& p) {
  QPainterPath arc;
  const QRectF circle(24 - 15, 25.5 - 15, 30, 30);
  // Starts at 125 degrees and turns 290 to end at 55, which leaves a 70-degree gap centred on the
  // top for the bar. Without this move, arcTo would first draw a line from (0, 0).
  arc.arcMoveTo(circle, 125);
  arc.arcTo(circle, 125, 290);
  p.drawPath(arc);
  p.drawLine(QPointF(24, 7.5), QPointF(24, 23.5));
}

void drawChat(QPainter& p, const QColor& color) {
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(4, 7, 40, 29), 12, 12);
  QPainterPath tail;
  tail.moveTo(12, 30);
  tail.lineTo(8, 43);
  tail.lineTo(24, 33);
  tail.closeSubpath();
  bubble = bubble.united(tail);
  for (int i = -1; i <= 1; ++i) {
    QPainterPath dot;
    dot.addEllipse(QPointF(24 + i * 10, 21.5), 3.6, 3.6);
    // The dots are real holes, so whatever lies behind the bubble shows through them.
    bubble = bubble.subtracted(dot);
  }
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(bubble);
  p.restore();
}

} // namespace

void drawGlyph(QPainter& painter, Glyph glyph, const QColor& color, double lineWidth) {
  painter.save();
  painter.setPen(linePen(color, lineWidth));
  painter.setBrush(Qt::NoBrush);
  // A new Glyph value needs its own case here, or nothing is drawn for it.
  switch (glyph) {
  case Glyph::Home:
    drawHome(painter);
    break;
  case Glyph::Single:
    drawSingle(painter);
    break;
  case Glyph::List:
    drawList(painter, color);
    break;
  case Glyph::Shop:
    drawShop(painter);
    break;
  case Glyph::Gear:
    drawGear(painter);
    break;
  case Glyph::Watch:
    drawWatch(painter);
    break;
  case Glyph::Help:
    drawHelp(painter, color, lineWidth);
    break;
  case Glyph::Question:
    drawQuestion(painter, color, lineWidth);
    break;
  case Glyph::Power:
    drawPower(painter);
    break;
  case Glyph::Chat:
    drawChat(painter, color);
    break;
  }
  painter.restore();
}

// The application icon. Its shapes are mirrored by hand in kestrani.svg: change both together.
void drawAppIcon(QPainter& p, bool simple) {
  p.save();
  if (simple) {
    // At 16 to 32 pixels the tile's margin is worth more as drawing surface.
    p.translate(128, 128);
    // Scaling about the centre moves the tile's edge from 16 to 128 - 112 * 1.07, about 8, which
    // halves the margin.
    p.scale(1.07, 1.07);
    p.translate(-128, -128);
  }
  // Tile.
  QLinearGradient tile(QPointF(0, 16), QPointF(0, 240));
  tile.setColorAt(0, QColor(0x3A, 0x78, 0xEA));
  tile.setColorAt(1, QColor(0x14, 0x3C, 0x9C));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);
  if (!simple) {
    // Soft light from the top left.
    QRadialGradient light(QPointF(72, 40), 210);
    // The alpha falls from 56 to 0 at 210 units from (72, 40); filling the tile's own rounded
    // rectangle keeps the light inside it.
    light.setColorAt(0, QColor(255, 255, 255, 56));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(light);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);
  }

  // The K: stem, leg and the upper arm as an arrow leaving towards the top right.
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(56, 56, 38, 144), 8, 8);
  QPainterPath leg;
  // Leg and arm run at 45 degrees and are both 54 high where they leave the stem at x 94. That
  // makes them about 38 thick, the same as the stem, so a change to one of the three needs the
  // others adjusted.
  leg.moveTo(94, 118);
  leg.lineTo(176, 200);
  leg.lineTo(122, 200);
  leg.lineTo(94, 172);
  leg.closeSubpath();
  p.drawPath(leg);
  QPainterPath arm;
  arm.moveTo(94, 102);
  arm.lineTo(142.5, 53.5);
  arm.lineTo(123.5, 34.5);
  arm.lineTo(184, 39);
  arm.lineTo(188.5, 99.5);
  arm.lineTo(169.5, 80.5);
  arm.lineTo(94, 156);
  arm.closeSubpath();
  p.drawPath(arm);

  // The parcel, in the accent colour.
  drawCube(p, QPointF(204, 148), 24, 14, 26, QColor(0xFF, 0xB3, 0x47), kOrange,
           QColor(0xE0, 0x6F, 0x00));
  p.restore();
}

} // namespace artwork
