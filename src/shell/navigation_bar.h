#pragma once

namespace kestrani {

// The navigation bar across the top of the main window: eight items of 65 × 58
// with 5 pixels before each, and a separator after the sixth (货源监控). This is its
// geometry and its mouse rules; the window paints what it says.
class NavigationBarModel {
public:
  static constexpr int kItemCount = 8;
  static constexpr int kItemWidth = 65;
  static constexpr int kItemHeight = 58;
  static constexpr int kGap = 5;
  static constexpr int kSeparatorAfter = 6;
  static constexpr int kSeparatorTop = 4;
  static constexpr int kSeparatorBottom = 58;

  // Left edge of item i (1..8).
  static constexpr int item_left(int item) { return (item - 1) * kItemWidth + item * kGap; }
  // x of the separator line: 2 pixels after the gap that follows the sixth item.
  static constexpr int separator_x() { return kSeparatorAfter * (kItemWidth + kGap) + 2; }
  // The item whose span holds x strictly inside (left < x < left + 65); 0 for none.
  static int item_at_x(int x);

  int selected() const { return selected_; }
  int hovered() const { return hovered_; }
  int pressed() const { return pressed_; }

  // The pointer moved to (x, y) inside the bar: the item under it is hovered.
  void mouse_move(int x, int y);
  // The pointer left the bar: nothing is hovered or pressed any more.
  void mouse_leave();
  // Left button down: the hovered item, if any, is drawn pressed.
  void mouse_press();
  // Left button up at x: the item under x becomes the only selected one. Returns
  // the item to navigate to, or 0 when x is over no item or over the item that
  // was already selected.
  int mouse_release(int x);

private:
  int selected_ = 1;
  int hovered_ = 0;
  int pressed_ = 0;
};

} // namespace kestrani
