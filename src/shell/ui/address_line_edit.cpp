/*
 * Runs the owner's hook, if set, and then passes the event on, so QLineEdit's own cursor and focus
 * handling still happens.
 */
#include "shell/ui/address_line_edit.h"

#include <QMouseEvent>

namespace kestrani::ui {

void AddressLineEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_left_press)
    on_left_press();
  QLineEdit::mousePressEvent(event);
}

void AddressLineEdit::focusOutEvent(QFocusEvent* event) {
  if (on_focus_lost)
    on_focus_lost();
  QLineEdit::focusOutEvent(event);
}

} // namespace kestrani::ui
