#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/message_sink.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// Deletes the selected rows by title: for each selected row's title, in
// ascending row order, the topmost row with that title (ASCII letter case
// ignored) goes. So of two rows with one title, the upper one goes whichever
// was selected. Row numbers past the end are ignored. The rows go in one step
// with one change of the list, in n log n.
void delete_selected_rows(AppState& state, std::vector<size_t> selected_rows);

// Deletes every row.
void clear_list(AppState& state);

inline constexpr std::string_view kClearQuestion = "确定要清空列表中的 ";
inline constexpr std::string_view kClearCaption = "清空列表";
inline constexpr std::array<std::string_view, 2> kClearChoices = {"清空", "取消"};

// The handler of 清空: a list with rows is emptied only once the user chose
// "清空" when asked ("确定要清空列表中的 N 个宝贝吗？"). True when it was emptied.
bool ask_and_clear_list(AppState& state, MessageSink& messages);

// The items of the list view's popup menu 列表菜单.
enum class ListMenuAction {
  None,             // "导出宝贝列表" and the separators: nothing happens
  OpenAddress,      // "用IE打开宝贝链接"
  OpenSpreadsheet,  // "用EXCEL打开宝贝列表"
  CopyAddress,      // "复制宝贝地址"
  CopyTitle,        // "复制宝贝名称"
  DeleteSelected,   // "删除选中宝贝"
  RemoveDuplicates, // "去除重复宝贝"
};

struct ListMenuItem {
  std::string_view text; // "-" for a separator
  ListMenuAction action;
};

// The menu's items, in order.
inline constexpr std::array<ListMenuItem, 9> kListMenu = {{
    {"导出宝贝列表", ListMenuAction::None},
    {"用IE打开宝贝链接", ListMenuAction::OpenAddress},
    {"用EXCEL打开宝贝列表", ListMenuAction::OpenSpreadsheet},
    {"-", ListMenuAction::None},
    {"复制宝贝地址", ListMenuAction::CopyAddress},
    {"复制宝贝名称", ListMenuAction::CopyTitle},
    {"删除选中宝贝", ListMenuAction::DeleteSelected},
    {"-", ListMenuAction::None},
    {"去除重复宝贝", ListMenuAction::RemoveDuplicates},
}};

// The log line of 去除重复宝贝.
std::string duplicates_removed_text(size_t count);

// What a menu choice works on: the list, the current (focused) row, the
// selected rows, and the services it may need.
struct ListMenuTarget {
  AppState& state;
  DesktopServices& desktop;
  MessageSink& messages;
  std::string home_folder; // where the spreadsheet file goes
  std::optional<size_t> current_row;
  std::vector<size_t> selected_rows;
};

inline constexpr std::string_view kNotWebAddressMessage = "该宝贝地址不是网页地址，未打开：";

// Whether address is an http or https address (what the browser may be given).
bool is_web_address(std::string_view address);

// Runs one menu choice. With no current row the cell used is empty: the
// clipboard receives empty text and nothing is opened. An address that is not
// an http or https address is not opened; a message names it instead.
void run_list_menu_action(ListMenuAction action, const ListMenuTarget& target);

} // namespace kestrani
