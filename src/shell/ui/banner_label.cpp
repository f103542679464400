#include "shell/ui/banner_label.h"

#include <QPainter>

namespace kestrani::ui {

void BannerLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  const QPixmap shown = pixmap();
  if (shown.isNull())
    return;
  // The picture sits at the label's top left; past its right edge its last
  // column is stretched across what remains.
  const QSize picture = shown.deviceIndependentSize().toSize();
  if (width() <= picture.width())
    return;
  QPainter painter(this);
  const qreal ratio = shown.devicePixelRatio();
  painter.drawPixmap(QRectF(picture.width(), 0, width() - picture.width(), picture.height()), shown,
                     QRectF((picture.width() - 1) * ratio, 0, ratio, picture.height() * ratio));
}

} // namespace kestrani::ui
