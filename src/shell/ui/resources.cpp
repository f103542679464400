#include "shell/ui/resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares a function, so it must be used outside any namespace.
static void register_kestrani_resources() {
  Q_INIT_RESOURCE(kestrani);
}

namespace kestrani::ui {

void register_resources() {
  static std::once_flag once;
  std::call_once(once, register_kestrani_resources);
}

} // namespace kestrani::ui
