#include "collection/list_operations.h"

#include "collection/spreadsheet.h"
#include "core/text.h"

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

  // For each title, the rows holding it from the top down: each selected row
  // takes the topmost of its title's rows that is not taken yet. Crawlers
  // only ever append at the end, so the row numbers stay right.
  const std::vector<ItemRow> rows = state.rows();
  std::unordered_map<std::string, std::vector<size_t>> rows_by_title;
  std::unordered_map<std::string, size_t> taken;
  for (size_t row = 0; row < rows.size(); ++row)
    rows_by_title[to_lower_ascii(rows[row].title)].push_back(row);

  std::vector<size_t> doomed;
  for (size_t row : selected_rows) {
    if (row >= rows.size())
      break;
    const std::string title = to_lower_ascii(rows[row].title);
    size_t& next = taken[title];
    doomed.push_back(rows_by_title[title][next++]);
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
  }
}

} // namespace kestrani
