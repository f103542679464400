#pragma once

#include "core/bytes.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani {

// The two package layouts: 5 is the Taobao listing assistant 5.x CSV (GBK), 4 the
// business assistant's tab-separated UTF-16LE package.
inline constexpr int kTaobaoPackage = 5;
inline constexpr int kBusinessPackage = 4;

// Any setting other than 4 is laid out as the Taobao package.
int package_layout(int package_type);

// The values of one package row, UTF-8.
//
// Most values are raw text: whatever quotes they hold are escaped when the row
// is laid out. description, features, skuArray and skuPics arrive already in
// the package's stored form, every double quote of their content doubled.
struct OfferRow {
  std::string offer_id;
  std::string title;
  std::string amount;
  std::string product_unit_weight;
  std::string retail_price; // Taobao package only
  std::string sku_props;    // Taobao package only
  std::string features;     // business package only, stored form
  std::string price_ranges; // business package only
  std::string sku_array;    // business package only, stored form
  std::string sku_pics;     // business package only, stored form
  std::string amount_on_sale;
  std::string post_categry_id;
  std::string send_goods_id;
  std::string freight_template_id;
  std::string term_offer_process;
  std::string description; // stored form
  std::string pictures;
};

// The rows a run has laid out so far, in the order they were appended. Shared
// by the run's workers; every operation is one step.
class PackageRows {
public:
  // Appends after every row so far.
  void append(std::string_view row);
  // Puts the row at place (the item's number in the run's list): text() lays
  // the rows out by place, whatever order they came in, so that a run's
  // package does not depend on which worker finished first.
  void put(int place, std::string_view row);
  std::string text() const;
  int count() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int, std::string>> rows_; // place, row
  bool in_order_ = true;                          // rows_ is sorted by place
};

// One row laid out for the package type, ending with "\r\n": 48 comma-separated
// fields (type 5) or 25 tab-separated ones (type 4). Every value is escaped so
// that the row keeps its field count whatever the value holds.
std::string package_row(const OfferRow& row, int package_type);

void append_package_row(PackageRows& rows, const OfferRow& row, int package_type);
// How many characters of the row, laid out for the package, GBK lacks: each is
// written as "?" in a type-5 package. 0 for type 4 (UTF-16LE keeps them).
size_t package_row_gbk_replacements(const OfferRow& row, int package_type);
// The same for a row already laid out by package_row (no second layout).
size_t package_row_gbk_replacements(std::string_view laid_out_row, int package_type);

// The header that starts a package file: the three GBK lines of type 5, or the
// 1086-byte UTF-16LE block of type 4 (byte-order mark and three LF lines).
Bytes package_header(int package_type);

// The whole file: header, the rows converted to the file's encoding, and for
// type 4 a closing UTF-16 NUL.
Bytes package_file_bytes(std::string_view rows_text, int package_type);

// Writes the package file atomically, replacing an existing one. False (with
// error saying why, when given) when it cannot be written; then nothing on disk
// changed.
bool write_package_file(const PackageRows& rows, const std::string& path, int package_type,
                        std::string* error = nullptr);

} // namespace kestrani
