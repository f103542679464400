#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/bytes.h"
#include "core/list_text.h"
#include "core/message_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

inline constexpr std::string_view kListFileFilter = "宝贝列表文件(*.txt)|*.txt";
inline constexpr std::string_view kListFileExtension = ".txt";

inline constexpr std::string_view kExportedMessage = "宝贝列表已经成功导出！";
inline constexpr std::string_view kExportedCaption = "信息：";
inline constexpr std::string_view kImportedMessage = "已经成功导入宝贝列表！";
inline constexpr std::string_view kImportedCaption = "温馨提示：";
inline constexpr std::string_view kExportFailedMessage = "宝贝列表导出失败，文件无法写入：";
inline constexpr std::string_view kImportFailedMessage =
    "宝贝列表导入失败，文件无法打开，列表未改变：";
inline constexpr std::string_view kFailureCaption = "提示";

// The handler of 导出列表: with rows in the list, asks for a file and writes
// the list to it; tells the user whether that worked.
void export_list(AppState& state, ListFileDialog& dialog, MessageSink& messages);
// The handler of 导入列表: asks for a file and replaces the list with its rows.
// A file that cannot be read keeps the list as it was and tells the user.
void import_list(AppState& state, ListFileDialog& dialog, MessageSink& messages);

} // namespace kestrani
