#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/message_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

inline constexpr std::string_view kSpreadsheetFileName = "temp.xlsx";
inline constexpr std::string_view kSpreadsheetFailedMessage = "宝贝列表无法写入表格文件：";
inline constexpr std::string_view kFailureCaptionForSpreadsheet = "提示";

// The spreadsheet file in the home folder.
std::string spreadsheet_path(const std::string& home_folder);

// Writes the rows into a workbook at path: sheet 1, header "宝贝名称",
// "宝贝价格", "宝贝地址" in a1:c1, then title, price and address of each row in
// columns a, b and c, every cell text (number format "@"). The file is replaced
// atomically; false with error set when it cannot be written.
bool write_list_spreadsheet(const std::string& path, const std::vector<ItemRow>& rows,
                            std::string* error = nullptr);

// The handler of 用EXCEL打开宝贝列表: writes the list as it stands now (rows
// added later are not in it) to temp.xlsx in the home folder and opens the file
// with the desktop's default program. When it cannot be written the user is
// told and nothing is opened.
void open_list_in_spreadsheet(const AppState& state, const std::string& home_folder,
                              DesktopServices& desktop, MessageSink& messages);

} // namespace kestrani
