#include "collection/spreadsheet.h"

#include "core/codepage.h"
#include "core/utf8.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

namespace kestrani {

namespace {

// Closing a workbook writes it out and frees it; a workbook given up on is
// still closed (it then writes to the temporary name, which is removed).
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookCloser>;

// The longest text a spreadsheet cell holds, in characters.
constexpr size_t kMaxCellCharacters = 32767;

// A cell's text as the writer takes it: valid UTF-8, cut to the cell limit
// at a character boundary.
std::string cell_text(std::string_view text) {
  std::string clean = sanitize_utf8(text);
  size_t characters = 0;
  for (size_t at = 0; at < clean.size();) {
    if (characters == kMaxCellCharacters) {
      clean.resize(at);
      break;
    }
    const size_t length = utf8_sequence_length(clean, at);
    at += length == 0 ? 1 : length;
    ++characters;
  }
  return clean;
}

// Flushes a written file to the disk before it replaces the old one.
void sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

std::string temporary_name(const std::string& path) {
  std::random_device device;
  return path + ".tmp-" + std::to_string(device()) + ".xlsx";
}

// Cells are written through one text format; shrink-to-fit stays off, the default.
bool write_workbook(const std::string& path, const std::vector<ItemRow>& rows, std::string* error) {
  WorkbookHandle workbook(workbook_new(path.c_str()));
  if (!workbook) {
    if (error)
      *error = "无法建立表格";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
  lxw_format* text_format = workbook_add_format(workbook.get());
  if (sheet == nullptr || text_format == nullptr) {
    if (error)
      *error = "无法加入工作表";
    return false;
  }
  format_set_num_format(text_format, "@");

  constexpr std::array<const char*, 3> kHeaders = {"宝贝名称", "宝贝价格", "宝贝地址"};
  for (lxw_col_t column = 0; column < kHeaders.size(); ++column)
    worksheet_write_string(sheet, 0, column, kHeaders[column], text_format);

  lxw_row_t sheet_row = 1;
  for (const ItemRow& row : rows) {
    if (sheet_row >= LXW_ROW_MAX)
      break;
    const std::array<std::string, 3> cells = {cell_text(row.title), cell_text(row.price),
                                              cell_text(row.address)};
    for (lxw_col_t column = 0; column < cells.size(); ++column)
      worksheet_write_string(sheet, sheet_row, column, cells[column].c_str(), text_format);
    ++sheet_row;
  }

  const lxw_error result = workbook_close(workbook.release());
  if (result != LXW_NO_ERROR) {
    if (error)
      *error = lxw_strerror(result);
    return false;
  }
  return true;
}

} // namespace

std::string spreadsheet_path(const std::string& home_folder) {
  return home_folder + "/" + std::string(kSpreadsheetFileName);
}

bool write_list_spreadsheet(const std::string& path, const std::vector<ItemRow>& rows,
                            std::string* error) {
  const std::string temporary = temporary_name(path);
  std::error_code ignored;
  if (!write_workbook(temporary, rows, error)) {
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  sync_file(temporary);
  std::error_code renamed;
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    if (error)
      *error = renamed.message();
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

void open_list_in_spreadsheet(const AppState& state, const std::string& home_folder,
                              DesktopServices& desktop, MessageSink& messages) {
  const std::string path = spreadsheet_path(home_folder);
  std::string error;
  // One copy of the list: the row count is read once, and a row added by a
  // crawler meanwhile waits for the next view.
  if (!write_list_spreadsheet(path, state.rows(), &error)) {
    std::string text = std::string(kSpreadsheetFailedMessage) + path;
    if (!error.empty())
      text.append("\r\n").append(error);
    messages.show_message(text, kFailureCaptionForSpreadsheet);
    return;
  }
  desktop.open_file(path);
}

} // namespace kestrani
