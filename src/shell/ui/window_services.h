#pragma once

#include "collection/desktop_services.h"
#include "core/message_sink.h"

namespace kestrani::ui {

// What the windows need from the desktop: messages, file dialogs and the
// default programs. Tests give recording doubles.
struct WindowServices {
  MessageSink& messages;
  ListFileDialog& file_dialogs;
  DesktopServices& desktop;
};

} // namespace kestrani::ui
