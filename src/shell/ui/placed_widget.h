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

} // namespace kestrani::ui
