#pragma once

#include "shell/ui/qt_text.h"

#include <QRect>
#include <QWidget>

#include <string_view>

namespace kestrani::ui {

// A new child of parent at a fixed place, named by its control name, with its
// caption when it has one. The windows are laid out as designed, by position.
template <typename Widget>
Widget* place(QWidget* parent, const char* name, QRect geometry, std::string_view caption = {}) {
  auto* widget = new Widget(parent);
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  if constexpr (requires { widget->setText(QString()); })
    widget->setText(qs(caption));
  return widget;
}

// The control of a Designer form with this name (its objectName), found
// under root. The forms name every control as designed, so the binding code
// finds them by those names.
template <typename Widget> Widget* part(QWidget* root, const char* name) {
  return root->findChild<Widget*>(QString::fromUtf8(name));
}

} // namespace kestrani::ui
