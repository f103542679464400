#include "collection/list_operations.h"

#include "collection/spreadsheet.h"
#include "core/text.h"
#include "core/time_text.h"

#include <algorithm>

namespace kestrani {

bool is_web_address(std::string_view address) {
  return starts_with_nocase(address, "http://") || starts_with_nocase(address, "https://");
}

void delete_selected_rows(AppState& state, std::vector<size_t> selected_rows) {
  std::sort(selected_rows.begin(), selected_rows.end());
  selected_rows.erase(std::unique(selected_rows.begin(), selected_rows.end()), selected_rows.end());

  // Titles of the list as it stands, kept in step with every deletion made
  // here. Crawlers only ever append at the end, so the indexes stay right.
  std::vector<std::string> titles;
  for (ItemRow& row : state.rows())
    titles.push_back(to_lower_ascii(row.title));

  std::vector<std::string> wanted;
  for (size_t row : selected_rows)
    if (row < titles.size())
      wanted.push_back(titles[row]);

  for (const std::string& title : wanted) {
    auto found = std::find(titles.begin(), titles.end(), title);
    if (found == titles.end())
      continue;
    const auto index = static_cast<size_t>(found - titles.begin());
    titles.erase(found);
    state.delete_row(index);
  }
}

void clear_list(AppState& state) {
  state.delete_all();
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
