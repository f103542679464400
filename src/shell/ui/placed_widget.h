#pragma once

#include <QString>
#include <QWidget>

namespace kestrani::ui {

// The control of a Designer form with this name (its objectName), found
// under root. The forms name every control as designed, so the binding code
// finds them by those names.
template <typename Widget> Widget* part(QWidget* root, const char* name) {
  return root->findChild<Widget*>(QString::fromUtf8(name));
}

} // namespace kestrani::ui
