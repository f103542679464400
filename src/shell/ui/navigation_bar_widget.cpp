/*
 * Draws the navigation bar and passes mouse events to the model, which holds the hovered, pressed
 * and selected items. The widget keeps none of that itself: its handlers change the model and call
 * update(), and the next paint reads the model back. Items are numbered from 1, and 0 from a
 * release means that nothing was chosen.
 */
#include "shell/ui/navigation_bar_widget.h"

#include "shell/ui/qt_text.h"
#include "shell/window_text.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrani::ui {
namespace {

constexpr QRgb kBarColour = 0x1847B3;
// In item order: item 1 takes entry 0, the same index that picks its caption from kNavCaptions, so
// both tables must change together.
constexpr std::array<const char*, NavigationBarModel::kItemCount> kIconFiles = {
    ":/images/nav_start.png", ":/images/nav_single.png",   ":/images/nav_list.png",
    ":/images/nav_shop.png",  ":/images/nav_settings.png", ":/images/nav_watch.png",
    ":/images/nav_help.png",  ":/images/nav_exit.png"};
constexpr int kIconSize = 32;

QFont caption_font() {
  QFont font;
  font.setFamilies({"SimSun", "宋体", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"});
  font.setPixelSize(12);
  return font;
}

} // namespace

NavigationBarWidget::NavigationBarWidget(NavigationBarModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName("导航条");
  // Without tracking, Qt sends move events only while a button is held, and hovering would not
  // show.
  setMouseTracking(true);
  for (size_t i = 0; i < icons_.size(); ++i)
    icons_[i] = QPixmap(kIconFiles[i]);
}

QRect NavigationBarWidget::item_rect(int item) {
  return {NavigationBarModel::item_left(item), 0, NavigationBarModel::kItemWidth,
          NavigationBarModel::kItemHeight};
}

void NavigationBarWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, height());
  // fromRgb ignores the alpha bits, so a value written without them still gives an opaque colour.
  const QColor base = QColor::fromRgb(kBarColour);
  background.setColorAt(0, base.lighter(135));
  background.setColorAt(0.55, base);
  background.setColorAt(1, base.darker(125));
  painter.fillRect(rect(), background);

  for (int item = 1; item <= NavigationBarModel::kItemCount; ++item)
    paint_item(painter, item);

  // A light and a dark line side by side. The half pixels centre each pen on one column: with x =
  // 100 they fill columns 100 and 101 instead of smearing over two each.
  const int x = NavigationBarModel::separator_x();
  painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
  painter.drawLine(QPointF(x + 0.5, NavigationBarModel::kSeparatorTop),
                   QPointF(x + 0.5, NavigationBarModel::kSeparatorBottom));
  painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
  painter.drawLine(QPointF(x + 1.5, NavigationBarModel::kSeparatorTop),
                   QPointF(x + 1.5, NavigationBarModel::kSeparatorBottom));
}

void NavigationBarWidget::paint_item(QPainter& painter, int item) {
  const QRectF box = QRectF(item_rect(item)).adjusted(0.5, 3.5, -0.5, -0.5);
  const bool selected = model_.selected() == item;
  const bool pressed = model_.pressed() == item;
  const bool hovered = model_.hovered() == item;
  QPainterPath shape;
  shape.addRoundedRect(box, 5, 5);
  if (selected || pressed || hovered) {
    // Pressed wins over selected, and selected over hovered. A pressed item gets 95, so its
    // gradient runs from 135 through 95 to 47.
    const int alpha = pressed ? 95 : selected ? 70 : 40;
    QLinearGradient shine(box.topLeft(), box.bottomLeft());
    shine.setColorAt(0, QColor(255, 255, 255, alpha + 40));
    shine.setColorAt(0.5, QColor(255, 255, 255, alpha));
    shine.setColorAt(1, QColor(255, 255, 255, alpha / 2));
    painter.fillPath(shape, shine);
    painter.setPen(QPen(QColor(255, 255, 255, selected ? 150 : 90), 1));
    painter.drawPath(shape);
  }
  // The icon and caption of a pressed item move one pixel right and down, while its box stays in
  // place.
  const int shift = pressed ? 1 : 0;
  const QPixmap& icon = icons_[static_cast<size_t>(item - 1)];
  const QRect icon_box(item_rect(item).center().x() - kIconSize / 2 + shift, 6 + shift, kIconSize,
                       kIconSize);
  // An icon that could not be loaded leaves its item with the caption alone.
  if (!icon.isNull())
    painter.drawPixmap(icon_box, icon);
  painter.setFont(caption_font());
  painter.setPen(QColor::fromRgb(0xFFFFFF));
  const QRect caption(item_rect(item).left() + shift, 39 + shift, NavigationBarModel::kItemWidth,
                      16);
  painter.drawText(caption, Qt::AlignCenter,
                   qs(window_text::kNavCaptions[static_cast<size_t>(item - 1)]));
}

void NavigationBarWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  model_.mouse_move(at.x(), at.y());
  update();
}

void NavigationBarWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint at = event->position().toPoint();
  // mouse_press() takes no position, so the model is told the pointer's place first.
  model_.mouse_move(at.x(), at.y());
  model_.mouse_press();
  update();
}

void NavigationBarWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  const int item = model_.mouse_release(event->position().toPoint().x());
  update();
  if (item != 0)
    emit itemChosen(item);
}

void NavigationBarWidget::leaveEvent(QEvent*) {
  model_.mouse_leave();
  update();
}

} // namespace kestrani::ui
