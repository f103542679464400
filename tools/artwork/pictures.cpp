/*
 * Paints the program's pictures in code and hands each to savePng. writeAllPictures drives it: one
 * function per picture makes a blank image, prepares a painter and draws from back to front, so
 * later shapes cover earlier ones. Helpers for text, glyphs, cards, shop and cart save and restore
 * the painter, while splash and banner switch pen and brush by hand between shapes. Glyph drawings
 * use a 48-unit square and the application icon a 256-unit one, scaled to the wanted size. Text is
 * measured with the fonts of cjkFont, so findCjkFamily must have run before.
 */
#include "pictures.h"

#include "glyphs.h"
#include "paint_kit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artwork {

namespace {

// Draws text with its left end at x and its baseline at y; returns the x where it ends.
double drawRun(QPainter& p, double x, double y, const QString& text, const QFont& font,
               const QColor& color) {
  p.save();
  p.setFont(font);
  p.setPen(color);
  p.drawText(QPointF(x, y), text);
  p.restore();
  // Returning the end lets callers chain runs in different fonts, or place a shape after the text
  // as the splash does with its version pill.
  return x + QFontMetricsF(font).horizontalAdvance(text);
}

// The baseline that centres a font's capitals and CJK glyphs vertically around centerY.
double centeredBaseline(const QFont& font, double centerY) {
  const QFontMetricsF m(font);
  // The text box reaches from ascent above the baseline to descent below it, so its middle lies
  // half their difference above the baseline. With ascent 14, descent 4 and centerY 19 the
  // baseline is 24 and the box spans 10 to 28.
  return centerY + (m.ascent() - m.descent()) / 2.0;
}

void drawGlyphAt(QPainter& p, Glyph glyph, QRectF box, const QColor& color, double lineWidth) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 48.0, box.height() / 48.0);
  drawGlyph(p, glyph, color, lineWidth);
  p.restore();
}

// ---- Splash --------------------------------------------------------------------------------

void drawSpreadsheetCard(QPainter& p, QRectF r) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(8, 30, 90, 60));
  p.drawRoundedRect(r.translated(0, 3), 5, 5);
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 5, 5);
  QPainterPath clip;
  clip.addRoundedRect(r, 5, 5);
  // Clips to the card's outline so the square header strip and the grid lines do not stick out of
  // the rounded corners.
  p.setClipPath(clip);
  p.setBrush(kBlueMid);
  p.drawRect(QRectF(r.left(), r.top(), r.width(), 8));
  p.setPen(QPen(QColor(0xC9, 0xD6, 0xEE), 1));
  const double rowH = (r.height() - 8) / 3.0;
  for (int i = 1; i < 3; ++i) {
    // Rounding and then adding half a pixel puts the 1-pixel line on pixel centres, where
    // antialiasing does not blur it over two rows. For the splash card (top 138, height 30) rowH
    // is 7.33 and the lines fall at 153.5 and 161.5.
    const double y = std::round(r.top() + 8 + i * rowH) + 0.5;
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
  for (int i = 1; i < 3; ++i) {
    const double x = std::round(r.left() + i * r.width() / 3.0) + 0.5;
    p.drawLine(QPointF(x, r.top() + 8), QPointF(x, r.bottom()));
  }
  // Drops the clip before the label, whose 10-pixel box starts 1 pixel above the card. That box
  // shares its centre with the 8-pixel header strip, so the text sits in the middle of the strip.
  p.restore();
  QFont f = cjkFont(8, QFont::Bold);
  p.save();
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(r.left(), r.top() - 1, r.width(), 10), Qt::AlignCenter, QStringLiteral("CSV"));
  p.restore();
}

void drawPictureCard(QPainter& p, QRectF r) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(8, 30, 90, 60));
  p.drawRoundedRect(r.translated(0, 3), 5, 5);
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 5, 5);
  const QRectF inner = r.adjusted(4, 4, -4, -4);
  p.setBrush(QColor(0xDD, 0xE8, 0xFC));
  p.drawRoundedRect(inner, 2.5, 2.5);
  // Keeps the hills and the sun inside the inner frame. The hill points are fractions of that
  // frame and stretch with the card, while the sun stays 6 pixels from the top right corner at a
  // fixed size.
  p.setClipRect(inner);
  QPainterPath hills;
  hills.moveTo(inner.left(), inner.bottom());
  hills.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.42);
  hills.lineTo(inner.left() + inner.width() * 0.58, inner.top() + inner.height() * 0.72);
  hills.lineTo(inner.left() + inner.width() * 0.74, inner.top() + inner.height() * 0.55);
  hills.lineTo(inner.right(), inner.bottom());
  hills.closeSubpath();
  p.setBrush(kBlueMid);
  p.drawPath(hills);
  p.setBrush(kOrangeLight);
  p.drawEllipse(QPointF(inner.right() - 6, inner.top() + 6), 3.2, 3.2);
  p.restore();
}

void drawStorefront(QPainter& p, QRectF r) {
  // r: the whole shop, awning included.
  p.save();
  p.setPen(Qt::NoPen);
  const double awningH = 22;
  // The wall starts 2 pixels above the awning's lower edge so no gap opens between them, and it
  // ends at the bottom of r: for a top of 152 and a height of 94 it runs from 172 to 246.
  const QRectF body(r.left() + 6, r.top() + awningH - 2, r.width() - 12, r.height() - awningH + 2);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRect(body);
  // Sign board above the awning.
  const QRectF sign(r.left() + 18, r.top() - 20, r.width() - 36, 18);
  p.setBrush(Qt::white);
  p.drawRoundedRect(sign, 4, 4);
  p.setFont(cjkFont(11, QFont::Bold));
  p.setPen(kBlue);
  p.drawText(sign, Qt::AlignCenter, QStringLiteral("我的网店"));
  p.setPen(Qt::NoPen);
  // Awning stripes with scallops.
  const int stripes = 6;
  const double sw = r.width() / stripes;
  for (int i = 0; i < stripes; ++i) {
    QPainterPath s;
    const double x = r.left() + i * sw;
    s.moveTo(x + 3, r.top());
    // Stripes lean because their top edge is shifted 3 pixels right. The last one is pulled back
    // by 6, so the awning's top ends 3 pixels inside r on the right, as it begins on the left.
    s.lineTo(x + sw + 3 - (i == stripes - 1 ? 6 : 0), r.top());
    s.lineTo(x + sw, r.top() + awningH - sw / 2);
    // Starts at the right end of the circle and sweeps clockwise through its bottom, which makes
    // the hanging scallop. With a stripe width of 18 the straight side stops 13 pixels below the
    // top and the scallop reaches down to 22.
    s.arcTo(QRectF(x, r.top() + awningH - sw, sw, sw), 0, -180);
    s.closeSubpath();
    p.setBrush(i % 2 == 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x9C, 0xBC, 0xF6));
    p.drawPath(s);
  }
  // Door and window.
  const double doorW = body.width() * 0.28;
  const QRectF door(body.left() + body.width() * 0.12, body.top() + 18, doorW,
                    body.bottom() - body.top() - 18);
  QLinearGradient glass(door.topLeft(), door.bottomLeft());
  glass.setColorAt(0, QColor(0x5B, 0x8D, 0xEF));
  glass.setColorAt(1, kBlue);
  p.setBrush(glass);
  // The extra 4 pixels put the door's rounded lower corners below the wall's bottom edge, so its
  // sides are still straight where the wall ends.
  p.drawRoundedRect(door.adjusted(0, 0, 0, 4), 3, 3);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(door.right() - 5, door.center().y() + 4), 1.6, 1.6);
  // The door ends at 0.40 of the wall's width and the gap takes 0.10, so the window gets 0.38 and
  // leaves 0.12 on the right, the same margin as left of the door.
  const QRectF window(door.right() + body.width() * 0.1, body.top() + 18,
                      body.right() - door.right() - body.width() * 0.22, 30);
  QLinearGradient glass2(window.topLeft(), window.bottomRight());
  glass2.setColorAt(0, QColor(0x8F, 0xB4, 0xF7));
  glass2.setColorAt(1, QColor(0x3F, 0x77, 0xE3));
  p.setBrush(glass2);
  p.drawRoundedRect(window, 3, 3);
  // Small goods in the window.
  drawCube(p, QPointF(window.center().x() - 7, window.bottom() - 17), 6, 3.5, 7,
           QColor(0xFF, 0xC4, 0x6B), kOrange, QColor(0xE0, 0x6F, 0x00));
  // Each box is 2h + depth tall, here 12 and for its neighbour 14, and the tops differ by the same
  // 2 pixels. Both therefore stand 3 pixels above the window's lower edge.
  drawCube(p, QPointF(window.center().x() + 7, window.bottom() - 15), 5, 3, 6, Qt::white,
           QColor(0xDC, 0xE6, 0xFB), QColor(0xB6, 0xCB, 0xF5));
  p.restore();
}

void drawCart(QPainter& p, QPointF at, double s) {
  // at: top-left of the handle; s: scale factor of a 40-unit drawing.
  p.save();
  p.translate(at);
  // The scale applies to the pen as well: at 0.82 the 3.2-unit stroke becomes about 2.6 pixels.
  p.scale(s, s);
  QPen pen(Qt::white, 3.2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath basket;
  basket.moveTo(0, 2);
  basket.lineTo(7, 2);
  basket.lineTo(12, 26);
  basket.lineTo(36, 26);
  basket.lineTo(40, 9);
  basket.lineTo(9, 9);
  p.drawPath(basket);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(15, 33), 3.4, 3.4);
  p.drawEllipse(QPointF(32, 33), 3.4, 3.4);
  // Goods in the basket.
  p.setBrush(kOrange);
  p.drawRoundedRect(QRectF(14, 12, 9, 11), 1.5, 1.5);
  p.setBrush(QColor(0xC9, 0xDA, 0xFA));
  p.drawRoundedRect(QRectF(25, 14, 9, 9), 1.5, 1.5);
  p.restore();
}

// Positions are absolute pixels of the 460 by 280 canvas, and several depend on each other: moving
// the parcels or the shop also means moving their shadows, tape lines and label.
QImage splash() {
  QImage img = blankImage(460, 280);
  QPainter p(&img);
  prepare(p);

  QLinearGradient bg(QPointF(0, 0), QPointF(460, 280));
  bg.setColorAt(0, QColor(0x2C, 0x66, 0xDA));
  bg.setColorAt(0.55, kBlue);
  bg.setColorAt(1, QColor(0x11, 0x37, 0x91));
  p.fillRect(img.rect(), bg);

  // Soft light shapes.
  p.setPen(Qt::NoPen);
  QRadialGradient glow(QPointF(390, 30), 210);
  glow.setColorAt(0, QColor(255, 255, 255, 46));
  // The last stop is fully transparent and Qt extends it past the radius, so filling the whole
  // image leaves no visible edge.
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(glow);
  p.drawRect(img.rect());
  p.setBrush(QColor(255, 255, 255, 12));
  p.drawEllipse(QPointF(420, 40), 120, 120);
  p.drawEllipse(QPointF(420, 40), 78, 78);
  // Faint dot grid at the top right.
  p.setBrush(QColor(255, 255, 255, 26));
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 7; ++col) {
      p.drawEllipse(QPointF(330 + col * 16, 18 + row * 14), 1.3, 1.3);
    }
  }

  // Name, version and tagline.
  QFont title = cjkFont(46, QFont::Bold);
  // The spacing is set on the font itself, so the width drawRun measures includes it and the
  // version pill lands after the real end of the title.
  title.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  const double titleEnd = drawRun(p, 28, 72, QStringLiteral("Kestrani"), title, Qt::white);
  const QFont versionFont = cjkFont(12, QFont::Bold);
  const QString version = QStringLiteral("V2.02");
  // The 16 pixels leave 8 on each side of the text. Because the pill's width and place are
  // measured, a longer version string needs no other change.
  const double vw = QFontMetricsF(versionFont).horizontalAdvance(version) + 16;
  const QRectF pill(titleEnd + 10, 34, vw, 20);
  p.setBrush(kOrange);
  p.drawRoundedRect(pill, 10, 10);
  p.setFont(versionFont);
  p.setPen(Qt::white);
  p.drawText(pill, Qt::AlignCenter, version);
  // Back to no pen, or the shapes that follow would get a white outline.
  p.setPen(Qt::NoPen);
  const QFont tagFont = cjkFont(14, QFont::Medium);
  drawRun(p, 29, 100, QStringLiteral("阿里巴巴宝贝批量复制 · 一键生成淘宝助理数据包"), tagFont,
          QColor(0xDD, 0xE7, 0xFC));

  // Ground.
  QPainterPath ground;
  ground.moveTo(0, 254);
  ground.cubicTo(120, 236, 330, 236, 460, 250);
  ground.lineTo(460, 280);
  ground.lineTo(0, 280);
  ground.closeSubpath();
  p.setBrush(QColor(255, 255, 255, 20));
  p.drawPath(ground);
  QPainterPath ground2;
  ground2.moveTo(0, 266);
  ground2.cubicTo(150, 254, 320, 258, 460, 268);
  ground2.lineTo(460, 280);
  ground2.lineTo(0, 280);
  ground2.closeSubpath();
  p.setBrush(QColor(8, 30, 90, 50));
  p.drawPath(ground2);

  // Shadows under the objects.
  p.setBrush(QColor(8, 30, 90, 70));
  // Each shadow is centred under its object: x 92 is the middle of the parcel stack, x 376 the
  // middle of the shop, and y 246 is where both touch the ground.
  p.drawEllipse(QPointF(92, 246), 62, 7);
  p.drawEllipse(QPointF(376, 246), 62, 6);

  // Wholesale goods: a stack of parcels.
  const QColor lid(0xFF, 0xFF, 0xFF), left(0xDC, 0xE6, 0xFB), right(0xB4, 0xC9, 0xF4);
  drawCube(p, QPointF(66, 190), 26, 14, 28, lid, left, right);
  drawCube(p, QPointF(118, 190), 26, 14, 28, lid, left, right);
  // Drawn last because it rests on the other two. They meet at x 92, where the side corners of
  // their lids lie at y 204, and this box's lowest corner is 148 + 28 + 28 = 204.
  drawCube(p, QPointF(92, 148), 26, 14, 28, QColor(0xFF, 0xC4, 0x6B), kOrange,
           QColor(0xE0, 0x6F, 0x00));
  // Tape lines on the parcels.
  p.setPen(QPen(QColor(0x9C, 0xB5, 0xE8), 2));
  // The tape joins the midpoints of opposite lid edges. The first lid's upper left edge runs from
  // (66, 190) to (40, 204), so its middle is (53, 197).
  p.drawLine(QPointF(53, 197), QPointF(79, 211));
  p.drawLine(QPointF(105, 197), QPointF(131, 211));
  p.setPen(QPen(QColor(0xFF, 0xE2, 0xB5), 2));
  p.drawLine(QPointF(79, 155), QPointF(105, 169));
  p.setPen(Qt::NoPen);
  // Where the goods come from.
  const QRectF source(58, 122, 68, 18);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawRoundedRect(source, 9, 9);
  p.setFont(cjkFont(11, QFont::Medium));
  p.setPen(Qt::white);
  p.drawText(source, Qt::AlignCenter, QStringLiteral("批发货源"));
  p.setPen(Qt::NoPen);

  // Flow of offers towards the shop: a dashed arc with an arrowhead.
  QPainterPath flow;
  flow.moveTo(148, 168);
  flow.cubicTo(200, 118, 262, 116, 300, 150);
  QPen dash(QColor(255, 255, 255, 170), 2.2);
  // Dash lengths count in pen widths, so 3 means 6.6 pixels. The round caps add 1.1 at each end,
  // which leaves dashes of 8.8 and gaps of 4.4.
  dash.setDashPattern({3, 3});
  dash.setCapStyle(Qt::RoundCap);
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  p.drawPath(flow);
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  QPainterPath head;
  // The arrow's base straddles the end of the arc at (300, 150) and hides it, so a change to the
  // arc's end must move these points too.
  head.moveTo(311, 160);
  head.lineTo(294, 157);
  head.lineTo(304, 146);
  head.closeSubpath();
  p.drawPath(head);

  drawSpreadsheetCard(p, QRectF(186, 138, 40, 30));
  drawPictureCard(p, QRectF(238, 146, 36, 30));

  // The shop and a cart.
  drawStorefront(p, QRectF(322, 152, 108, 94));
  drawCart(p, QPointF(286, 212), 0.82);

  // Footer.
  const QFont small = cjkFont(10);
  p.setFont(small);
  p.setPen(QColor(255, 255, 255, 150));
  // The box ends at x 448, which leaves a margin of 12 pixels on the right.
  p.drawText(QRectF(0, 262, 448, 16), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("© 2026 Kestrani  版权所有"));
  return img;
}

// ---- Banners -------------------------------------------------------------------------------

struct BannerPage {
  // One row of the banner table. The strings are UTF-8 and are decoded with fromUtf8; the member
  // order matters because the table fills rows by position.
  const char* file;
  const char* title;
  Glyph glyph;
};

QImage banner(const BannerPage& page, bool welcome) {
  const int w = 695, h = 38;
  QImage img = blankImage(w, h);
  QPainter p(&img);
  prepare(p);

  // Quiet background under the mode label.
  QLinearGradient bg(QPointF(0, 0), QPointF(w, 0));
  bg.setColorAt(0, QColor(0xF6, 0xF9, 0xFE));
  bg.setColorAt(1, QColor(0xE6, 0xEE, 0xFA));
  p.fillRect(img.rect(), bg);
  QLinearGradient sheen(QPointF(0, 0), QPointF(0, h));
  sheen.setColorAt(0, QColor(255, 255, 255, 120));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(img.rect(), sheen);

  // Faint pattern of small parcels at the far right.
  p.setPen(Qt::NoPen);
  for (int col = 0; col < 7; ++col) {
    // Runs from 0 in the first column to 1 in the last, which raises the alpha below from 0.025 to
    // 0.085 towards the right edge.
    const double fade = col / 6.0;
    for (int row = 0; row < 3; ++row) {
      // Odd rows shift by half a column to stagger the pattern. The rightmost parcel is centred at
      // 597 + 84 + 7 = 688 and ends at 692, inside the width of 695.
      const double x = 597 + col * 14 + (row % 2) * 7;
      const double y = 6 + row * 12;
      p.setBrush(withAlpha(kBlue, 0.025 + 0.06 * fade));
      QPainterPath d;
      d.moveTo(x, y);
      d.lineTo(x + 4, y + 3);
      d.lineTo(x, y + 6);
      d.lineTo(x - 4, y + 3);
      d.closeSubpath();
      p.drawPath(d);
    }
  }

  // Bottom rule.
  p.fillRect(QRectF(0, h - 1, w, 1), QColor(0xC6, 0xD4, 0xEE));

  // The coloured tab with the page's icon and name.
  QPainterPath ghost;
  // A 5-pixel band with the same slant as the tab's point, set 5 pixels to its right: the tab goes
  // from 131 to 142 and the band's near edge from 136 to 147.
  ghost.moveTo(136, 0);
  ghost.lineTo(141, 0);
  ghost.lineTo(152, h / 2.0);
  ghost.lineTo(141, h);
  ghost.lineTo(136, h);
  ghost.lineTo(147, h / 2.0);
  ghost.closeSubpath();
  p.setBrush(withAlpha(kBlueLight, 0.55));
  p.drawPath(ghost);
  QPainterPath tab;
  tab.moveTo(0, 0);
  tab.lineTo(131, 0);
  tab.lineTo(142, h / 2.0);
  tab.lineTo(131, h);
  tab.lineTo(0, h);
  tab.closeSubpath();
  QLinearGradient tabFill(QPointF(0, 0), QPointF(0, h));
  tabFill.setColorAt(0, QColor(0x2E, 0x68, 0xDC));
  tabFill.setColorAt(1, kBlue);
  p.setBrush(tabFill);
  p.drawPath(tab);
  p.fillRect(QRectF(0, 0, 131, 1), QColor(255, 255, 255, 60));
  p.fillRect(QRectF(0, 0, 4, h), kOrange);

  drawGlyphAt(p, page.glyph, QRectF(14, 8, 22, 22), Qt::white, 4.4);
  const QFont titleFont = cjkFont(14, QFont::Bold);
  drawRun(p, 43, centeredBaseline(titleFont, h / 2.0), QString::fromUtf8(page.title), titleFont,
          Qt::white);

  if (welcome) {
    const QFont normal = cjkFont(13);
    const QFont bold = cjkFont(13, QFont::Bold);
    // One baseline serves the normal and the bold runs, so the greeting stays on one line even if
    // the two fonts' metrics differ.
    const double base = centeredBaseline(normal, h / 2.0);
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(172, h / 2.0), 3, 3);
    double x = drawRun(p, 182, base, QStringLiteral("欢迎使用 "), normal, kInk);
    x = drawRun(p, x, base, QStringLiteral("Kestrani"), bold, kBlue);
    drawRun(p, x, base, QStringLiteral(" —— 让开店更轻松"), normal, kInk);
  }
  return img;
}

// ---- Small pictures ------------------------------------------------------------------------

QImage navIcon(Glyph glyph, int size) {
  QImage img = blankImage(size, size);
  QPainter p(&img);
  prepare(p);
  // Scaling the painter keeps proportions equal in both sizes: the 3.2-unit stroke is 3.2 pixels
  // at 48 and 6.4 at 96.
  p.scale(size / 48.0, size / 48.0);
  drawGlyph(p, glyph, Qt::white, 3.2);
  return img;
}

QImage contactButton() {
  QImage img = blankImage(90, 22);
  QPainter p(&img);
  prepare(p);
  // The half-pixel inset centres the 1-pixel border on the outermost pixels instead of cutting
  // half of it off.
  const QRectF r(0.5, 0.5, 89, 21);
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, QColor(0xFF, 0xA8, 0x3E));
  fill.setColorAt(1, QColor(0xFF, 0x86, 0x00));
  p.setPen(QPen(QColor(0xE3, 0x74, 0x00), 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, 10.5, 10.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 38));
  p.drawRoundedRect(QRectF(7, 1.5, 76, 7), 3.5, 3.5);

  const QFont font = cjkFont(12, QFont::Bold);
  const QString label = QStringLiteral("联系客服");
  const double textW = QFontMetricsF(font).horizontalAdvance(label);
  const double iconW = 14, gap = 4;
  // Centres icon, gap and label as one group. A label 48 wide gives (90 - 66) / 2 = 12, so the
  // icon spans 12 to 26 and the text 30 to 78.
  const double x0 = (90 - (iconW + gap + textW)) / 2.0;
  drawGlyphAt(p, Glyph::Chat, QRectF(x0, 4, iconW, iconW), Qt::white, 5);
  drawRun(p, x0 + iconW + gap, centeredBaseline(font, 11), label, font, Qt::white);
  return img;
}

QImage exitQuestion() {
  QImage img = blankImage(40, 40);
  QPainter p(&img);
  prepare(p);
  QLinearGradient fill(QPointF(0, 1), QPointF(0, 39));
  fill.setColorAt(0, QColor(0x3A, 0x78, 0xEA));
  fill.setColorAt(1, QColor(0x14, 0x3C, 0x9C));
  p.setPen(QPen(QColor(0x10, 0x34, 0x8A), 1));
  p.setBrush(fill);
  p.drawEllipse(QPointF(20, 20), 19, 19);
  p.setPen(QPen(QColor(255, 255, 255, 70), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(20, 20), 17, 17);
  // Points pass through these calls from last to first: the glyph's centre (24, 24) moves to the
  // origin, is scaled there and lands at (20, 20.5). In another order the scaling would shift the
  // glyph off centre.
  p.translate(20, 20.5);
  p.scale(1.02, 1.02);
  p.translate(-24, -24);
  drawGlyph(p, Glyph::Question, Qt::white, 4.6);
  return img;
}

QImage appIcon(int size) {
  QImage img = blankImage(size, size);
  QPainter p(&img);
  prepare(p);
  p.scale(size / 256.0, size / 256.0);
  // The flag is true for the sizes 16, 24 and 32 and false from 48 up.
  drawAppIcon(p, size <= 32);
  return img;
}

} // namespace

// savePng exits on the first failed write, so later pictures are then not written. The directory
// must exist already, as saving an image does not create it.
void writeAllPictures(const QString& dir) {
  savePng(splash(), dir, QStringLiteral("splash.png"));

  const BannerPage pages[] = {
      {"banner_start.png", "开始页面", Glyph::Home},
      {"banner_single.png", "单个采集", Glyph::Single},
      {"banner_list.png", "列表采集", Glyph::List},
      {"banner_shop.png", "店铺采集", Glyph::Shop},
      {"banner_settings.png", "下载配置", Glyph::Gear},
      {"banner_watch.png", "货源监控", Glyph::Watch},
      {"banner_help.png", "使用帮助", Glyph::Help},
  };
  // Only the first row of the table gets the greeting, so reordering the rows would move it to
  // another banner.
  bool first = true;
  for (const BannerPage& page : pages) {
    savePng(banner(page, first), dir, QString::fromUtf8(page.file));
    first = false;
  }

  const struct {
    const char* name;
    Glyph glyph;
  } nav[] = {
      {"nav_start", Glyph::Home}, {"nav_single", Glyph::Single}, {"nav_list", Glyph::List},
      {"nav_shop", Glyph::Shop},  {"nav_settings", Glyph::Gear}, {"nav_watch", Glyph::Watch},
      {"nav_help", Glyph::Help},  {"nav_exit", Glyph::Power},
  };
  for (const auto& icon : nav) {
    const QString name = QString::fromUtf8(icon.name);
    savePng(navIcon(icon.glyph, 48), dir, name + QStringLiteral(".png"));
    // Qt loads the @2x file in place of the plain one on high-DPI screens, so the two names must
    // differ only in that suffix.
    savePng(navIcon(icon.glyph, 96), dir, name + QStringLiteral("@2x.png"));
  }

  savePng(contactButton(), dir, QStringLiteral("contact_button.png"));
  savePng(exitQuestion(), dir, QStringLiteral("exit_question.png"));

  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    savePng(appIcon(size), dir, QStringLiteral("app_icon_%1.png").arg(size));
  }
}

} // namespace artwork
