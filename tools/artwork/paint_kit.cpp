/*
 * Common drawing base of the artwork: it settles on a font family once, hands out fonts, canvases
 * and painter settings, and saves finished images. findCjkFamily stores its result in a file-level
 * variable that cjkFont reads, so it has to run first. A picture then goes through blankImage,
 * prepare, the drawing itself and savePng.
 */
#include "paint_kit.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QTextStream>

#include <cstdlib>

namespace artwork {

namespace {
QString g_family;
} // namespace

QString findCjkFamily() {
  const QStringList families = QFontDatabase::families();
  for (const QString& wanted :
       {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")}) {
    if (!families.contains(wanted, Qt::CaseInsensitive)) {
      continue;
    }
    // The family must also be what a font of that name resolves to, not a substitute.
    const QFontInfo resolved(QFont(wanted, 12));
    if (resolved.family().compare(wanted, Qt::CaseInsensitive) == 0) {
      g_family = wanted;
      return g_family;
    }
  }
  // g_family keeps its former value here, so callers must test the returned string.
  return {};
}

QFont cjkFont(int pixelSize, QFont::Weight weight) {
  QFont font;
  font.setFamilies({g_family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
  // Pixels rather than points keep text the same size whatever the screen's DPI.
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QImage blankImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // QImage leaves its memory uninitialised, so without the fill leftover bytes would show through.
  image.fill(Qt::transparent);
  return image;
}

void prepare(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
}

void savePng(const QImage& image, const QString& dir, const QString& name) {
  const QString path = QDir(dir).filePath(name);
  QTextStream err(stderr);
  if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
    err << "kestrani-artwork: cannot write " << path << "\n";
    // std::exit does not destroy local objects, so without this flush the message could stay in
    // the stream's buffer.
    err.flush();
    std::exit(1);
  }
  QTextStream out(stdout);
  out << name << " " << image.width() << "x" << image.height() << "\n";
}

void drawCube(QPainter& painter, QPointF top, double w, double h, double depth, const QColor& lid,
              const QColor& left, const QColor& right) {
  // The three faces are built from shared corner points and so meet exactly. The box covers 2w by
  // 2h + depth: w 26, h 14 and depth 28 give 52 by 56.
  const double x = top.x(), y = top.y();
  QPainterPath lidPath;
  lidPath.moveTo(x, y);
  lidPath.lineTo(x + w, y + h);
  lidPath.lineTo(x, y + 2 * h);
  lidPath.lineTo(x - w, y + h);
  lidPath.closeSubpath();
  QPainterPath leftPath;
  leftPath.moveTo(x - w, y + h);
  leftPath.lineTo(x, y + 2 * h);
  leftPath.lineTo(x, y + 2 * h + depth);
  leftPath.lineTo(x - w, y + h + depth);
  leftPath.closeSubpath();
  QPainterPath rightPath;
  rightPath.moveTo(x + w, y + h);
  rightPath.lineTo(x, y + 2 * h);
  rightPath.lineTo(x, y + 2 * h + depth);
  rightPath.lineTo(x + w, y + h + depth);
  rightPath.closeSubpath();
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(lid);
  painter.drawPath(lidPath);
  painter.setBrush(left);
  painter.drawPath(leftPath);
  painter.setBrush(right);
  painter.drawPath(rightPath);
  painter.restore();
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

} // namespace artwork
