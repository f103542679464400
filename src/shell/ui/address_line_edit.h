#pragma once

#include <QLineEdit>

#include <functional>

namespace kestrani::ui {

// A line edit that tells its owner about a left button press and about losing
// the focus, before it handles them itself: the address box's prompt rules
// hang on those two moments.
class AddressLineEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;

  std::function<void()> on_left_press;
  std::function<void()> on_focus_lost;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

} // namespace kestrani::ui
