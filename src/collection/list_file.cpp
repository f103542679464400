/*
 * Writes the item list to a file the user chooses and loads such a file back, reporting the
 * outcome through messages. An import reads the file into separate rows, then asks its questions,
 * and changes the list only after the last answer. A failed read, a file without rows or a
 * cancelled choice therefore leaves the list as it was.
 */
#include "collection/list_file.h"

#include "collection/list_operations.h"
#include "core/time_text.h"

#include <optional>
#include <unordered_set>

namespace kestrani {

void export_list(AppState& state, ListFileDialog& dialog, MessageSink& messages) {
  if (state.row_count() == 0)
    return;
  const std::optional<std::string> path =
      dialog.choose_file_to_save(kListFileFilter, kListFileExtension);
  if (!path)
    return;
  // Copied once after the dialog closes, so that the notes and the file describe the same rows
  // even if a crawl appends more meanwhile.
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

// Counts rows whose offer id occurred earlier in rows or, if listed is given, is already in that
// list. For ids A, B, A with B listed the result is 2: B and the second A. Rows without an id are
// not counted.
size_t count_repeated_offers(const std::vector<ItemRow>& rows, const AppState* listed) {
  // The views point into the strings of rows, which must stay unchanged while the set is in use.
  std::unordered_set<std::string_view> seen;
  size_t repeated = 0;
  for (const ItemRow& row : rows) {
    if (row.offer_id.empty())
      continue;
    if (!seen.insert(row.offer_id).second || (listed && listed->has_offer(row.offer_id)))
      ++repeated;
  }
  return repeated;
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
  return import_rows(state, std::move(rows), messages);
}

bool import_rows(AppState& state, std::vector<ItemRow> rows, MessageSink& messages) {
  bool append = false;
  if (const size_t listed = state.row_count(); listed > 0) {
    const std::string question = "列表中已有 " + std::to_string(listed) + " 个宝贝。导入的 " +
                                 std::to_string(rows.size()) +
                                 " 个宝贝是替换列表中的宝贝，还是添加到列表后面？";
    // The answer is an index into kImportChoices, so the cases must follow its order. Anything but
    // 0 or 1 counts as a cancel.
    switch (messages.ask(question, kImportQuestionCaption, kImportChoices)) {
    case 0:
      break;
    case 1:
      append = true;
      break;
    default:
      return false;
    }
  }
  // The present list matters only when appending; on a replace its rows go away and cannot clash
  // with the file's.
  const size_t repeated = count_repeated_offers(rows, append ? &state : nullptr);
  // Asked only when something repeats. A no does not cancel the import: the rows go in with their
  // repeats.
  const bool drop_repeated =
      repeated > 0 && messages.ask_yes_no("导入的宝贝中有 " + std::to_string(repeated) + " 个与" +
                                              (append ? "列表中或" : "") +
                                              "前面的宝贝重复（宝贝ID相同），是否去除重复的宝贝？",
                                          kImportQuestionCaption);
  if (drop_repeated) {
    // Adding keeps the first of each offer, the list's own rows before the file's.
    if (!append)
      state.replace_rows({});
    state.append_new_rows(std::move(rows));
    state.append_log(time_text(system_clock()) + duplicates_removed_text(repeated));
  } else if (append) {
    state.append_rows(std::move(rows));
  } else {
    state.replace_rows(std::move(rows));
  }
  messages.show_message(kImportedMessage, kImportedCaption);
  return true;
}

} // namespace kestrani
