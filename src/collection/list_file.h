#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/bytes.h"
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

// A list file's text (UTF-8): one line per row, title||offer id||price||address,
// each ending in CR LF, with blanks at the very start of the text removed.
std::string format_list_file(const std::vector<ItemRow>& rows);

// The parts of one line split at "||": every stretch before a separator counts,
// even an empty one; the stretch after the last one only when it is not empty.
std::vector<std::string> split_list_line(std::string_view line);

// The rows of a list file's text (UTF-8). Lines end in LF, with or without a
// CR before it; the last line needs no end. Only lines of exactly four parts
// become rows, the others are skipped.
std::vector<ItemRow> parse_list_file(std::string_view text);

// Writes the rows to a list file (GBK) atomically; false with error set when
// the file cannot be written, leaving any earlier file as it was.
bool write_list_file(const std::string& path, const std::vector<ItemRow>& rows,
                     std::string* error = nullptr);
// Reads a list file (GBK); false when it cannot be opened or read.
bool read_list_file(const std::string& path, std::vector<ItemRow>& rows);

// The handler of 导出列表: with rows in the list, asks for a file and writes
// the list to it; tells the user whether that worked.
void export_list(AppState& state, ListFileDialog& dialog, MessageSink& messages);
// The handler of 导入列表: asks for a file and replaces the list with its rows.
// A file that cannot be read keeps the list as it was and tells the user.
void import_list(AppState& state, ListFileDialog& dialog, MessageSink& messages);

} // namespace kestrani
