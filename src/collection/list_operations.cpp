#include "collection/list_operations.h"

#include "collection/spreadsheet.h"
#include "core/text.h"
#include "core/time_text.h"

#include <algorithm>
#include <unordered_map>

namespace kestrani {

bool is_web_address(std::string_view address) {
  return starts_with_nocase(address, "http://") || starts_with_nocase(address, "https://");
}

void delete_selected_rows(AppState& state, std::vector<size_t> selected_rows) {
  std::sort(selected_rows.begin(), selected_rows.end());
  selected_rows.erase(std::unique(selected_rows.begin(), selected_rows.end()), selected_rows.end());
  if (selected_rows.empty())
    return;

  // For each title, the rows holding it from the top down, and how many of
  // them are taken: each selected row takes the topmost of its title's rows
  // not taken yet. Crawlers only ever append at the end, so the row numbers
  // stay right.
  std::vector<std::string> titles = state.column(kTitleColumn);
  struct TitleRows {
    std::vector<size_t> rows;
    size_t taken = 0;
  };
  std::unordered_map<std::string, TitleRows> by_title;
  by_title.reserve(titles.size());
  for (size_t row = 0; row < titles.size(); ++row) {
    titles[row] = to_lower_ascii(titles[row]);
    by_title[titles[row]].rows.push_back(row);
  }

  std::vector<size_t> doomed;
  doomed.reserve(selected_rows.size());
  for (size_t row : selected_rows) {
    if (row >= titles.size())
      break;
    TitleRows& same = by_title[titles[row]];
    doomed.push_back(same.rows[same.taken++]);
  }
  state.delete_rows(std::move(doomed));
}

void clear_list(AppState& state) {
  state.delete_all();
}

bool ask_and_clear_list(AppState& state, MessageSink& messages) {
  const size_t rows = state.row_count();
  if (rows == 0)
    return false;
  const std::string question = std::string(kClearQuestion) + std::to_string(rows) + " 个宝贝吗？";
  if (messages.ask(question, kClearCaption, kClearChoices) != 0)
    return false;
  clear_list(state);
  return true;
}

namespace {

std::string current_cell(const ListMenuTarget& target, int column) {
  return target.current_row ? target.state.cell(*target.current_row, column) : std::string();
}

// Addresses come from listing pages and list files; only a web address goes to
// the desktop, never a local program or file that it would start.
void open_row_address(const ListMenuTarget& target) {
  const std::string address = current_cell(target, kAddressColumn);
  if (address.empty())
    return;
  if (!is_web_address(address)) {
    target.messages.show_message(std::string(kNotWebAddressMessage) + address, "提示");
    return;
  }
  target.desktop.open_address(address);
}

} // namespace

void run_list_menu_action(ListMenuAction action, const ListMenuTarget& target) {
  switch (action) {
  case ListMenuAction::None:
    return;
  case ListMenuAction::OpenAddress:
    open_row_address(target);
    return;
  case ListMenuAction::OpenSpreadsheet:
    open_list_in_spreadsheet(target.state, target.home_folder, target.desktop, target.messages);
    return;
  case ListMenuAction::CopyAddress:
    target.desktop.copy_text(current_cell(target, kAddressColumn));
    return;
  case ListMenuAction::CopyTitle:
    target.desktop.copy_text(current_cell(target, kTitleColumn));
    return;
  case ListMenuAction::DeleteSelected:
    delete_selected_rows(target.state, target.selected_rows);
    return;
  case ListMenuAction::RemoveDuplicates:
    // The first row of each offer stays; the log says how many went.
    target.state.append_log(time_text(system_clock()) +
                            duplicates_removed_text(target.state.remove_duplicate_rows()));
    return;
  }
}

std::string duplicates_removed_text(size_t count) {
  return "  已去除重复宝贝：" + std::to_string(count) + " 个\r\n";
}

} // namespace kestrani
