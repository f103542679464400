#include "collection/list_file.h"

#include "core/time_text.h"

#include <optional>

namespace kestrani {

void export_list(AppState& state, ListFileDialog& dialog, MessageSink& messages) {
  if (state.row_count() == 0)
    return;
  const std::optional<std::string> path =
      dialog.choose_file_to_save(kListFileFilter, kListFileExtension);
  if (!path)
    return;
  const std::vector<ItemRow> rows = state.rows();
  for (const std::string& note : gbk_replacement_notes(rows))
    state.append_log(time_text(system_clock()) + note);
  std::string error;
  if (!write_list_file(*path, rows, &error)) {
    std::string text = std::string(kExportFailedMessage) + *path;
    if (!error.empty())
      text.append("\r\n").append(error);
    messages.show_message(text, kFailureCaption);
    return;
  }
  messages.show_message(kExportedMessage, kExportedCaption);
}

void import_list(AppState& state, ListFileDialog& dialog, MessageSink& messages) {
  const std::optional<std::string> path =
      dialog.choose_file_to_open(kListFileFilter, kListFileExtension);
  if (!path)
    return;
  std::vector<ItemRow> rows;
  if (!read_list_file(*path, rows)) {
    messages.show_message(std::string(kImportFailedMessage) + *path, kFailureCaption);
    return;
  }
  state.replace_rows(std::move(rows));
  messages.show_message(kImportedMessage, kImportedCaption);
}

} // namespace kestrani
