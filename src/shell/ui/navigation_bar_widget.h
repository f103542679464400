#pragma once

#include "shell/navigation_bar.h"

#include <QPixmap>
#include <QWidget>

#include <array>

namespace kestrani::ui {

// The navigation bar, painted on the banner label 透明标签3: eight items with an
// icon and a white caption, in their normal, hovered, pressed and selected looks.
// Its mouse rules are the model's; a release that chooses an item emits
// itemChosen.
class NavigationBarWidget : public QWidget {
  Q_OBJECT
public:
  NavigationBarWidget(NavigationBarModel& model, QWidget* parent = nullptr);

  // The item's rectangle in the widget (item 1..8).
  static QRect item_rect(int item);

signals:
  void itemChosen(int item);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void paint_item(QPainter& painter, int item);

  NavigationBarModel& model_;
  std::array<QPixmap, NavigationBarModel::kItemCount> icons_;
};

} // namespace kestrani::ui
