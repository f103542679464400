#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/bytes.h"
#include "core/list_text.h"
#include "core/message_sink.h"

#include <array>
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
inline constexpr std::string_view kNoListLinesMessage =
    "文件中没有宝贝列表（每行应为：名称||ID||价格||地址），列表未改变：";
inline constexpr std::string_view kFailureCaption = "提示";
inline constexpr std::string_view kImportQuestionCaption = "导入列表";
// The answers to the question of an import into a list that has rows.
inline constexpr std::array<std::string_view, 3> kImportChoices = {"替换", "添加", "取消"};

// The handler of 导出列表: with rows in the list, asks for a file and writes
// the list to it; tells the user whether that worked.
void export_list(AppState& state, ListFileDialog& dialog, MessageSink& messages);
// The handler of 导入列表: asks for a file and imports it (import_list_file).
void import_list(AppState& state, ListFileDialog& dialog, MessageSink& messages);
// Loads the rows of a list file into the list. A file that cannot be read, or
// that holds no list line, keeps the list as it was and tells the user. Into
// an empty list the rows go at once; a list with rows first asks whether they
// replace it ("替换"), go after it ("添加") or not at all ("取消"). True when
// rows were loaded.
bool import_list_file(AppState& state, const std::string& path, MessageSink& messages);

} // namespace kestrani
