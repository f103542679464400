#pragma once

#include <QLabel>

namespace kestrani::ui {

// The banner under the navigation bar (画板8): its picture at the left, as
// drawn, and the picture's last column carried on to the right edge, so that
// the strip fills a window wider than the picture.
class BannerLabel : public QLabel {
  Q_OBJECT
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrani::ui
