/*
 * Checks a finished listing package row by row and writes the problems found to a CSV report
 * beside it. check_package_and_report leads the way: check_package_file reads the bytes,
 * parse_package tells the two package types apart and cuts the text into rows, and one RowChecker
 * tests each row, appending to the problem list of the PackageCheck. The same checker must see all
 * rows in order, since it remembers the offer ids met so far. Problems in the rows do not make the
 * check fail; only a file that cannot be read or is no package does.
 */
#include "generation/package_check.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/save_path.h"
#include "core/text.h"
#include "core/utf8.h"
#include "generation/package_file.h"
#include "generation/picture_type.h"
#include "generation/price_rules.h"
#include "generation/title_rules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

namespace kestrani {
namespace {

using Fields = std::vector<std::string>;

// Exact numbers of fields in a row. RowChecker::check reads fixed columns once a row has matched,
// so these must stay above the highest column used there.
constexpr size_t kTaobaoFields = 48;
constexpr size_t kBusinessFields = 25;

// Splits CSV text into rows of fields: quoted fields may hold separators,
// line breaks and doubled quotes; a row ends at LF or CR LF outside quotes.
std::vector<Fields> split_rows(std::string_view text, char separator) {
  std::vector<Fields> rows;
  // A row starts with one empty field, so no row is ever without fields and row.back() is always
  // valid.
  Fields row(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Tested before the closing quote, because a doubled quote is one literal quote: "b ""c"""
      // reads as b "c". A quote that is never closed takes the rest of the text into its field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        row.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        row.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      row.emplace_back();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      // Skips the CR so that the pair ends one row, not two; a CR without LF stays in the field as
      // text.
      if (c == '\r')
        ++i;
      rows.push_back(std::move(row));
      row = Fields(1);
    } else {
      row.back().push_back(c);
    }
  }
  // Keeps a last row that has no line break, but adds no empty row after a final one.
  if (row.size() > 1 || !row.front().empty())
    rows.push_back(std::move(row));
  return rows;
}

// The rows of a package after its header, and its type; nothing when the
// bytes are no package.
struct Parsed {
  int type = 0;
  std::vector<Fields> rows;
};

std::optional<Parsed> parse_package(const Bytes& bytes) {
  const std::string_view raw(bytes);
  Parsed parsed;
  std::string text;
  // The byte order mark FF FE decides the type: with it the text is UTF-16LE and tab-separated,
  // without it GBK and comma-separated.
  if (raw.size() >= 2 && raw.substr(0, 2) == "\xFF\xFE") {
    std::string_view body = raw.substr(2);
    // Drops one closing UTF-16 null character so that it does not become part of the last field.
    // The length 2 is given because a view made from the literal alone would end at its first zero
    // byte.
    if (body.size() >= 2 && body.substr(body.size() - 2) == std::string_view("\0\0", 2))
      body.remove_suffix(2);
    text = utf16le_to_utf8(body);
    if (!text.starts_with("appname:"))
      return std::nullopt;
    parsed.type = kBusinessPackage;
  } else {
    text = gbk_to_utf8(raw);
    if (!text.starts_with("version 1.00,"))
      return std::nullopt;
    parsed.type = kTaobaoPackage;
  }
  std::vector<Fields> rows = split_rows(text, parsed.type == kBusinessPackage ? '\t' : ',');
  const std::string_view second = parsed.type == kBusinessPackage ? "offerId" : "title";
  if (rows.size() < 3 || rows[1].empty() || rows[1][0] != second)
    return std::nullopt;
  // The first three rows are header. They were checked to exist above, and a package with nothing
  // after them is valid with zero rows.
  rows.erase(rows.begin(), rows.begin() + 3);
  parsed.rows = std::move(rows);
  return parsed;
}

// The text after key up to the next of the stop characters.
std::vector<std::string> values_after(std::string_view text, std::string_view key,
                                      std::string_view stops) {
  std::vector<std::string> values;
  // Each search goes on right behind the key just found, so key must not be empty or the loop
  // would never advance. With key ",," and stop ";" the text "1,,10.00;10,,9.50" gives "10.00" and
  // "9.50"; a value without a stop runs to the end.
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
    at += key.size();
    const size_t end = text.find_first_of(stops, at);
    values.emplace_back(
        text.substr(at, end == std::string_view::npos ? text.size() - at : end - at));
  }
  return values;
}

size_t character_count(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    const size_t n = utf8_sequence_length(text, pos);
    // A length of 0 still moves on one byte and counts as one character, which keeps the loop from
    // standing still.
    pos += n == 0 ? 1 : n;
  }
  return count;
}

// The description's text outside its tags.
std::string text_outside_tags(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (const char c : html) {
    // A plain scan without regard to quotes: "a<b>c" gives "ac", a ">" outside a tag is dropped
    // too, and after an unclosed "<" the text is dropped up to the next ">".
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag)
      out.push_back(c);
  }
  return out;
}

// The addresses in the src attributes of the description's img tags.
std::vector<std::string> image_sources(std::string_view html) {
  std::vector<std::string> sources;
  for (size_t at = find_nocase(html, "<img"); at != std::string_view::npos;
       at = find_nocase(html, "<img", at + 4)) {
    const size_t end = html.find('>', at);
    // An img tag that is never closed reaches to the end of the description.
    const std::string_view tag =
        html.substr(at, end == std::string_view::npos ? html.size() - at : end - at);
    const size_t src = find_nocase(tag, "src=");
    if (src == std::string_view::npos)
      continue;
    std::string_view value = tag.substr(src + 4);
    if (!value.empty() && (value.front() == '"' || value.front() == '\''))
      value.remove_prefix(1);
    // Ends the address at a quote or blank. Where none follows, find_first_of gives npos and
    // substr takes the rest of the tag, so unquoted addresses work too.
    const size_t stop = value.find_first_of("\"' \t");
    sources.emplace_back(value.substr(0, stop));
  }
  return sources;
}

// Tests one row at a time and keeps that row's number, id and title in members so that add() can
// stamp them on each problem. Only seen_ carries over between rows. The options are held by
// reference and must outlive the checker.
class RowChecker {
public:
  RowChecker(const CheckOptions& options, int type, std::string picture_folder)
      : limits_(options.limits), options_(options), type_(type),
        picture_folder_(std::move(picture_folder)) {}

  void check(int number, const Fields& fields, std::vector<CheckProblem>& out) {
    out_ = &out;
    number_ = number;
    const bool business = type_ == kBusinessPackage;
    const size_t expected = business ? kBusinessFields : kTaobaoFields;
    // Id and title are taken before the width test so that even a malformed row can be named in
    // the report; missing columns fall back to the first field.
    offer_id_ = fields[business ? 0 : 36 < fields.size() ? 36 : 0];
    title_ = fields.size() > 1 ? fields[business ? 1 : 0] : fields[0];
    // Every fixed column below relies on this exact width. A row that fails it gets this one
    // problem and does not enter the duplicate check.
    if (fields.size() != expected) {
      add(check_text::kBadRow, std::to_string(fields.size()));
      return;
    }
    check_title();
    const std::string& description = fields[business ? 7 : 20];
    check_description(description);
    check_pictures(fields[business ? 3 : 28]);
    check_duplicate();
    if (business)
      check_business_prices(fields[9], fields[11], fields[16]);
    else
      check_price(fields[7]);
    check_characters(description);
  }

private:
  void add(std::string_view problem, std::string value) {
    out_->push_back({number_, offer_id_, title_, std::string(problem), std::move(value)});
  }

  void check_title() {
    if (trim(title_).empty())
      add(check_text::kTitleEmpty, title_);
    else if (gbk_byte_length(title_) > limits_.title_max_gbk_bytes)
      add(check_text::kTitleTooLong, std::to_string(gbk_byte_length(title_)));
  }

  // The item's own price: empty, unreadable, 0 or out of the limits.
  void check_price(const std::string& price) {
    // Prices are compared on a scale of a hundredth of a cent, hence the limits times 100: a limit
    // of 1250 cents is compared as 125000.
    const std::optional<std::int64_t> value = parse_price(price);
    if (!value)
      add(check_text::kPriceEmpty, price);
    else if (*value < limits_.price_min_cents * 100)
      add(check_text::kPriceTooLow, price);
    else if (*value > limits_.price_max_cents * 100)
      add(check_text::kPriceTooHigh, price);
  }

  bool within_limits(std::optional<std::int64_t> value) const {
    return value && *value >= limits_.price_min_cents * 100 &&
           *value <= limits_.price_max_cents * 100;
  }

  void check_business_prices(const std::string& features, const std::string& sku_array,
                             const std::string& price_ranges) {
    const std::vector<std::string> retail = values_after(features, "\"8021\":\"", "\"");
    // Without the key, an empty price goes to check_price, so a missing retail price is reported
    // like an empty one.
    check_price(retail.empty() ? std::string() : retail.front());
    // The item's range: from its lowest range price to its highest.
    std::optional<std::int64_t> low;
    std::optional<std::int64_t> high;
    // Range prices outside the limits are reported and left out of the span, so one bad range does
    // not widen what the skus are measured against. low and high are set together: if low has a
    // value, high has one.
    for (const std::string& range : values_after(price_ranges, ",,", ";")) {
      const std::optional<std::int64_t> value = parse_price(range);
      if (!within_limits(value)) {
        add(check_text::kRangePriceOut, range);
        continue;
      }
      low = low ? std::min(*low, *value) : *value;
      high = high ? std::max(*high, *value) : *value;
    }
    // Sku prices must lie within the span, ends included: with ranges of 10.00 and 9.50, a sku at
    // 10.20 is reported. Without a usable range only the general limits count. The opening quote
    // in the key keeps "retailPrice" from matching.
    for (const std::string& price : values_after(sku_array, "\"price\":", ",}")) {
      const std::optional<std::int64_t> value = parse_price(price);
      if (!within_limits(value) || (low && (*value < *low || *value > *high)))
        add(check_text::kSkuPriceOut, price);
    }
    // Retail prices of skus are held to the general limits only, not to the span of the ranges.
    for (const std::string& price : values_after(sku_array, "\"retailPrice\":", ",}")) {
      if (!within_limits(parse_price(price)))
        add(check_text::kSkuPriceOut, price);
    }
  }

  void check_pictures(const std::string& column) {
    std::vector<std::string> names;
    // Entries are separated by ";" and the file name is what stands before the first ":".
    // "a:1;b:2;" gives a and b, the closing ";" adding no entry. An entry with no name found that
    // way is taken whole unless it is blank.
    for (size_t at = 0; at < column.size();) {
      const size_t end = column.find(';', at);
      const std::string entry = column.substr(at, end == std::string::npos ? end : end - at);
      at = end == std::string::npos ? column.size() : end + 1;
      const std::string name = text_before_first(entry, ":");
      if (!name.empty())
        names.push_back(name);
      else if (!trim(entry).empty())
        names.push_back(entry);
    }
    if (names.empty())
      add(check_text::kNoMainPicture, column);
    else if (static_cast<int>(names.size()) > limits_.max_main_pictures)
      add(check_text::kTooManyPictures, std::to_string(names.size()));
    const std::string extension = type_ == kBusinessPackage ? ".ali" : ".tbi";
    // Too many names is no reason to stop: the file of every one is still checked.
    for (const std::string& name : names)
      check_picture_file(picture_folder_ + "/" + name + extension);
  }

  // Serves both the main pictures and the local pictures of the description. A missing or empty
  // file ends the check, while one that is too large is still tested for its type.
  void check_picture_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      add(check_text::kPictureMissing, path);
      return;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // On failure file_size returns the largest possible value, not 0, so ec has to be tested as
    // well; such a file is reported as empty.
    if (ec || size == 0) {
      add(check_text::kPictureEmpty, path);
      return;
    }
    if (static_cast<std::int64_t>(size) > limits_.max_picture_bytes)
      add(check_text::kPictureTooLarge, path + " (" + std::to_string(size) + ")");
    Bytes head;
    std::string type;
    if (read_head(path, head))
      type = detect_picture_type(head);
    // A file that could not be opened leaves type empty and is reported here. The comparison is
    // case-sensitive, so only an upper-case ".JPG" counts as no picture.
    if (type.empty() || type.ends_with(".JPG"))
      add(check_text::kNotAPicture, path);
  }

  static bool read_head(const std::string& path, Bytes& head) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
      return false;
    head.resize(16);
    const size_t n = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    // Cut to the bytes really read, so that the type test of a short file does not see the zero
    // padding.
    head.resize(n);
    return true;
  }

  void check_description(const std::string& description) {
    // Counts the whole description, tags included, in characters and not in bytes.
    if (const size_t count = character_count(description); count > limits_.max_description_chars)
      add(check_text::kDescriptionTooLong, std::to_string(count));
    for (const std::string& source : image_sources(description)) {
      if (starts_with_nocase(source, "file://")) {
        check_picture_file(source.substr(7));
      } else if (options_.desc_pictures_downloaded && (starts_with_nocase(source, "http://") ||
                                                       starts_with_nocase(source, "https://"))) {
        add(check_text::kRemotePicture, source);
      }
    }
  }

  void check_duplicate() {
    // emplace leaves an existing entry alone, so each repeat names the row where the id came
    // first: an id in rows 2, 5 and 9 is reported at 5 and 9, both times with (2).
    const auto [at, inserted] = seen_.emplace(offer_id_, number_);
    if (!inserted)
      add(check_text::kDuplicateOffer, offer_id_ + " (" + std::to_string(at->second) + ")");
  }

  // A type-5 package is GBK: what GBK lacks was written as "?", and a cleaned
  // title or a description's text holds no other "?". A type-4 package keeps
  // every character; those GBK lacks are named all the same.
  void check_characters(const std::string& description) {
    // Tags are left out because an address inside them may rightly hold a "?", which would be
    // counted as a lost character.
    const std::string text = title_ + text_outside_tags(description);
    const size_t lacking = type_ == kBusinessPackage
                               ? count_gbk_replacements(text)
                               : static_cast<size_t>(std::count(text.begin(), text.end(), '?'));
    if (lacking > 0)
      add(check_text::kGbkLacks, std::to_string(lacking));
  }

  const CheckLimits& limits_;
  const CheckOptions& options_;
  const int type_;
  const std::string picture_folder_;
  std::map<std::string, int> seen_;
  std::vector<CheckProblem>* out_ = nullptr;
  int number_ = 0;
  std::string offer_id_;
  std::string title_;
};

} // namespace

bool check_package_file(const std::string& path, const CheckOptions& options, PackageCheck& check,
                        std::string* error) {
  // Reset first, so a failed check leaves no results of an earlier one behind.
  check = PackageCheck{};
  std::error_code ec;
  Bytes bytes;
  if (!std::filesystem::is_regular_file(path, ec) || !read_file(path, bytes)) {
    if (error)
      *error = "cannot be read";
    return false;
  }
  const std::optional<Parsed> parsed = parse_package(bytes);
  if (!parsed) {
    if (error)
      *error = "is not a listing-assistant package (neither a type-5 CSV nor a type-4 package)";
    return false;
  }
  // A bare file name has no folder part; the absolute path supplies it, so the picture folder
  // named after the package is found whatever form the path was given in.
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  const SavePathParts parts = split_save_path(absolute);
  RowChecker checker(options, parsed->type, parts.folder + parts.base_name);
  check.package_type = parsed->type;
  check.rows = static_cast<int>(parsed->rows.size());
  int number = 0;
  // Numbers count from 1 at the first row after the header, not from the top of the file.
  for (const Fields& fields : parsed->rows)
    checker.check(++number, fields, check.problems);
  return true;
}

std::string check_report_path(const std::string& package_path) {
  const std::filesystem::path package(package_path);
  // Only the last extension is replaced: "goods.v2.csv" becomes "goods.v2-check.csv" in the same
  // folder.
  return (package.parent_path() / (package.stem().string() + "-check.csv")).string();
}

Bytes check_report_bytes(const PackageCheck& check) {
  // Begins with the UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
  // The heading is written even without problems, so a clean package gets a report with that line
  // alone.
  std::string text = "\xEF\xBB\xBF行,宝贝ID,标题,问题,值\r\n";
  for (const CheckProblem& p : check.problems)
    text += std::to_string(p.row) + "," + csv_quoted(p.offer_id) + "," + csv_quoted(p.title) + "," +
            csv_quoted(p.problem) + "," + csv_quoted(p.value) + "\r\n";
  return text;
}

bool write_check_report(const std::string& path, const PackageCheck& check, std::string* error) {
  return write_file_atomically(path, check_report_bytes(check), error);
}

CheckOutcome check_package_and_report(const std::string& path, const CheckOptions& options) {
  CheckOutcome outcome;
  outcome.checked = check_package_file(path, options, outcome.check, &outcome.error);
  if (!outcome.checked)
    return outcome;
  const std::string report = check_report_path(path);
  // A report that cannot be written does not undo the check: checked stays true, report_path stays
  // empty and error holds what the writer reported.
  if (write_check_report(report, outcome.check, &outcome.error))
    outcome.report_path = report;
  return outcome;
}

} // namespace kestrani
