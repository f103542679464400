#pragma once

#include "core/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// The listing assistant's limits that a package is checked against.
struct CheckLimits {
  size_t title_max_gbk_bytes = 60;
  std::int64_t price_min_cents = 1;                   // 0.01
  std::int64_t price_max_cents = 100'000'000LL * 100; // 100,000,000
  int max_main_pictures = 5;
  std::int64_t max_picture_bytes = 3 * 1024 * 1024;
  size_t max_description_chars = 25'000;
  bool operator==(const CheckLimits&) const = default;
};

// One thing in the package the listing assistant would reject.
struct CheckProblem {
  int row = 0; // 1 for the first row after the header
  std::string offer_id;
  std::string title;
  std::string problem; // what is wrong, in the window's words
  std::string value;   // the value that breaks the rule
  bool operator==(const CheckProblem&) const = default;
};

struct PackageCheck {
  int package_type = 0; // 5 or 4
  int rows = 0;
  std::vector<CheckProblem> problems;
};

struct CheckOptions {
  CheckLimits limits;
  // The run was to download the description pictures: a remote picture left in
  // a description is one that failed.
  bool desc_pictures_downloaded = false;
};

// The problems' texts, as the table and the report name them.
namespace check_text {
inline constexpr std::string_view kTitleEmpty = "标题为空";
inline constexpr std::string_view kTitleTooLong = "标题超过字节上限";
inline constexpr std::string_view kPriceEmpty = "价格为空或无法识别";
inline constexpr std::string_view kPriceTooLow = "价格低于下限";
inline constexpr std::string_view kPriceTooHigh = "价格高于上限";
inline constexpr std::string_view kRangePriceOut = "价格区间的价格超出范围";
inline constexpr std::string_view kSkuPriceOut = "SKU价格超出宝贝价格范围";
inline constexpr std::string_view kNoMainPicture = "没有主图";
inline constexpr std::string_view kTooManyPictures = "主图超过张数上限";
inline constexpr std::string_view kPictureMissing = "图片文件不存在";
inline constexpr std::string_view kPictureEmpty = "图片文件为空";
inline constexpr std::string_view kNotAPicture = "图片文件不是图片";
inline constexpr std::string_view kPictureTooLarge = "图片文件超过大小上限";
inline constexpr std::string_view kDescriptionTooLong = "描述超过字数上限";
inline constexpr std::string_view kRemotePicture = "描述中仍有网络图片";
inline constexpr std::string_view kDuplicateOffer = "宝贝ID重复";
inline constexpr std::string_view kGbkLacks = "有GBK中没有的字符（写为？）";
inline constexpr std::string_view kBadRow = "字段数不对";
} // namespace check_text

// Checks the package file at path: its rows, and the picture files they name
// (in the picture folder beside it and behind the description's local links).
// False, with error saying why, when the file cannot be read or is not a
// package of either kind; then check is left empty.
bool check_package_file(const std::string& path, const CheckOptions& options, PackageCheck& check,
                        std::string* error = nullptr);

// Where the check's report of a package goes: beside it, named like it up to
// its extension, then "-check.csv".
std::string check_report_path(const std::string& package_path);

// The report: UTF-8 with a byte-order mark (spreadsheet programs then read the
// Chinese texts), a header line, then one line per problem.
Bytes check_report_bytes(const PackageCheck& check);
bool write_check_report(const std::string& path, const PackageCheck& check,
                        std::string* error = nullptr);

// A check and its report in one step, as the window and the command line run it.
struct CheckOutcome {
  bool checked = false; // false: the file could not be read or is no package
  std::string error;    // why not checked, or why the report was not written
  PackageCheck check;
  std::string report_path; // "" when the report was not written
};
CheckOutcome check_package_and_report(const std::string& path, const CheckOptions& options);

} // namespace kestrani
