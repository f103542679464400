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
  import_list_file(state, *path, messages);
}

bool import_list_file(AppState& state, const std::string& path, MessageSink& messages) {
  std::vector<ItemRow> rows;
  if (!read_list_file(path, rows)) {
    messages.show_message(std::string(kImportFailedMessage) + path, kFailureCaption);
    return false;
  }
  if (rows.empty()) {
    // A picture or any other file without a list line must not wipe the list.
    messages.show_message(std::string(kNoListLinesMessage) + path, kFailureCaption);
    return false;
  }
  if (const size_t listed = state.row_count(); listed > 0) {
    const std::string question = "列表中已有 " + std::to_string(listed) + " 个宝贝。导入的 " +
                                 std::to_string(rows.size()) +
                                 " 个宝贝是替换列表中的宝贝，还是添加到列表后面？";
    switch (messages.ask(question, kImportQuestionCaption, kImportChoices)) {
    case 0:
      state.replace_rows(std::move(rows));
      break;
    case 1:
      state.append_rows(std::move(rows));
      break;
    default:
      return false;
    }
  } else {
    state.replace_rows(std::move(rows));
  }
  messages.show_message(kImportedMessage, kImportedCaption);
  return true;
}

} // namespace kestrani
