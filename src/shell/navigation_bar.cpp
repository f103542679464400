/*
 * Turns pointer positions into the hovered, pressed and selected item; a press takes the item the
 * last move hovered, so the move has to come first.
 */
#include "shell/navigation_bar.h"

namespace kestrani {

int NavigationBarModel::item_at_x(int x) {
  for (int item = 1; item <= kItemCount; ++item) {
    const int left = item_left(item);
    // Both edges miss: item 1 has left = 5, so x from 6 to 69 hits it.
    if (left < x && x < left + kItemWidth)
      return item;
  }
  return 0;
}

void NavigationBarModel::mouse_move(int x, int y) {
  hovered_ = (y >= 0 && y < kItemHeight) ? item_at_x(x) : 0;
  if (pressed_ != hovered_)
    pressed_ = 0;
}

void NavigationBarModel::mouse_leave() {
  hovered_ = 0;
  pressed_ = 0;
}

void NavigationBarModel::mouse_press() {
  pressed_ = hovered_;
}

int NavigationBarModel::mouse_release(int x) {
  pressed_ = 0;
  const int item = item_at_x(x);
  if (item == 0)
    return 0;
  const bool was_selected = item == selected_;
  selected_ = item;
  return was_selected ? 0 : item;
}

} // namespace kestrani
