/*
 * Checks how offer rows become package files: the row layouts, the headers, the file encoding,
 * writing to disk and the picture folder. package_row lays out one row as UTF-8 text,
 * append_package_row collects rows in a PackageRows, and package_file_bytes puts the header in
 * front and converts to GBK for type 5 or UTF-16 for type 4. Layouts are compared with text
 * written by hand, while rows with awkward values are read back through csv_fields, which shares
 * no code with the writer. A wrong separator or quote then shows as a wrong field count.
 */
#include "generation/package_file.h"
#include "generation/picture_folder.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace kestrani {
namespace {

// Splits one CSV line into its fields, honouring quotes and doubled quotes the
// way a spreadsheet reads them.
std::vector<std::string> csv_fields(std::string_view line, char separator) {
  // Starts with one empty field, so n separators outside quotes give n + 1 fields and an empty
  // line gives one.
  std::vector<std::string> fields(1);
  bool in_quotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_quotes) {
      // Looks one character ahead: two quotes inside a quoted field are one literal quote, and the
      // second has to be skipped or it would close the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back().push_back('"');
        ++i;
      } else if (c == '"') {
        in_quotes = false;
      } else {
        fields.back().push_back(c);
      }
    } else if (c == '"') {
      // A quote opens quoting anywhere in a field, not only at its start, so a bare quote in an
      // unquoted value would swallow the separators after it and be noticed.
      in_quotes = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  EXPECT_FALSE(in_quotes) << "unterminated quote in: " << line;
  return fields;
}

std::string without_line_end(const std::string& row) {
  EXPECT_GE(row.size(), 2u);
  EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
  return row.substr(0, row.size() - 2);
}

OfferRow sample_row() {
  OfferRow row;
  row.offer_id = "600000000001";
  row.title = "不锈钢保温杯 500ml";
  row.amount = "5000";
  row.product_unit_weight = "0.35";
  row.retail_price = "39.00";
  row.sku_props = ";";
  row.description = "<p>好</p>";
  row.pictures = "abc:1:0:|;";
  return row;
}

TEST(PackageRow, TaobaoRowFollowsTheLayoutField47IsTheWeight) {
  // Written by hand from the layout: quoted fields stand between quotes, fixed
  // values as they are.
  const std::string expected =
      "\"不锈钢保温杯 500ml\",,\"\",1,\"\",\"\",1,39.00,0,5000,,,,,,0,,1,0,"
      "\"\",\"<p>好</p>\",\"\",0,0,\"\",,,0,\"abc:1:0:|;\",\"\",\";\","
      "\"\",\"\",\"\",\"\",0,600000000001,0,2,,1,0,0,,\"\",,0.35,\"\"\r\n";
  EXPECT_EQ(package_row(sample_row(), kTaobaoPackage), expected);
}

TEST(PackageRow, BusinessRowFollowsTheLayout) {
  OfferRow row = sample_row();
  row.features = "{\"\"287\"\":\"\"品牌\"\"}";
  row.price_ranges = "1,,25.00;";
  row.sku_array = "[]";
  row.sku_pics = "{\"\"3216\"\":[]}";
  row.amount_on_sale = "4800";
  row.post_categry_id = "1032705";
  row.send_goods_id = "3001";
  row.freight_template_id = "1001";
  row.term_offer_process = "90";
  const std::string expected =
      "600000000001\t\"不锈钢保温杯 "
      "500ml\"\t1032705\t\"abc:1:0:|;\"\t3001\t1001\t90\t\"<p>好</p>\"\t"
      "\"\"\t\"{\"\"287\"\":\"\"品牌\"\"}\"\t0\t\"[]\"\t\"{\"\"3216\"\":[]}\"\t0.35\t5000\t4800\t"
      "1,,25.00;\t0\t1\t0\t1\t0\t0\t0\t0\r\n";
  EXPECT_EQ(package_row(row, kBusinessPackage), expected);
}

// Only the business type has its own layout, so unknown types such as 0 and 7 fall back to the
// other one instead of giving an empty row.
TEST(PackageRow, AnyTypeButFourIsLaidOutAsTaobao) {
  EXPECT_EQ(package_row(sample_row(), 0), package_row(sample_row(), kTaobaoPackage));
  EXPECT_EQ(package_row(sample_row(), 7), package_row(sample_row(), kTaobaoPackage));
}

struct HostileCase {
  const char* name;
  void (*apply)(OfferRow&);
  int field;            // 1-based field that carries the value
  std::string expected; // the value a CSV reader gets back
};

TEST(PackageRow, HostileValuesKeepTheTaobaoRowAt48Fields) {
  // The cases cover quoted fields and fields that normally stand bare, such as price, amount and
  // offer id; a bare one must gain quotes when its value needs them. For example 1,000 in field 8
  // would otherwise make 49 fields.
  const std::vector<HostileCase> cases = {
      {"quote in title", [](OfferRow& r) { r.title = "复古台灯 \"Nordic\" 款"; }, 1,
       "复古台灯 \"Nordic\" 款"},
      {"lone quote in title", [](OfferRow& r) { r.title = "5\" 屏"; }, 1, "5\" 屏"},
      {"comma in unquoted price", [](OfferRow& r) { r.retail_price = "1,000"; }, 8, "1,000"},
      {"quote in unquoted amount", [](OfferRow& r) { r.amount = "5\"0"; }, 10, "5\"0"},
      {"line break in offer id", [](OfferRow& r) { r.offer_id = "12\r\n34"; }, 37, "12\r\n34"},
      {"stored description keeps its doubled quotes",
       [](OfferRow& r) { r.description = "<p class=\"\"a\"\">x</p>"; }, 21, "<p class=\"a\">x</p>"},
      {"odd quote run in description is closed", [](OfferRow& r) { r.description = "say \"hi"; },
       21, "say \"hi"},
      {"stray CR in description goes", [](OfferRow& r) { r.description = "a\rb\nc"; }, 21, "abc"},
      {"quote in pictures", [](OfferRow& r) { r.pictures = "a\"b"; }, 29, "a\"b"},
      {"placeholder text in description stays text", [](OfferRow& r) { r.description = "x|*|y"; },
       21, "x|*|y"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    OfferRow row = sample_row();
    c.apply(row);
    const std::vector<std::string> fields =
        csv_fields(without_line_end(package_row(row, kTaobaoPackage)), ',');
    ASSERT_EQ(fields.size(), 48u);
    EXPECT_EQ(fields[static_cast<size_t>(c.field - 1)], c.expected);
    EXPECT_EQ(fields[46], "0.35"); // a later field is still in its place
  }
}

// In this layout tabs and line breaks inside a value are dropped, not quoted, so "1\t2" comes back
// as "12". Quotes are kept by doubling them.
TEST(PackageRow, HostileValuesKeepTheBusinessRowAt25Fields) {
  OfferRow row = sample_row();
  row.title = "a\tb\"c\r\nd";
  row.amount = "1\t2";
  row.features = "{\"\"k\"\":\"\"v\"\"}";
  row.sku_array = "[\"]";
  row.description = "x\ty\rz";
  const std::vector<std::string> fields =
      csv_fields(without_line_end(package_row(row, kBusinessPackage)), '\t');
  ASSERT_EQ(fields.size(), 25u);
  EXPECT_EQ(fields[1], "ab\"cd");
  EXPECT_EQ(fields[7], "xyz");
  EXPECT_EQ(fields[9], "{\"k\":\"v\"}");
  EXPECT_EQ(fields[11], "[\"]");
  EXPECT_EQ(fields[14], "12");
  // The last field still holds its fixed value, so nothing before it has shifted.
  EXPECT_EQ(fields[24], "0");
}

TEST(PackageHeader, TaobaoHeaderIsThreeGbkLinesOf48Fields) {
  const Bytes header = package_header(kTaobaoPackage);
  // Cast because char may be signed, in which case the byte 0xEF would be negative and never equal
  // 0xEF.
  ASSERT_NE(static_cast<unsigned char>(header[0]), 0xEF); // no byte-order mark
  const std::string text = gbk_to_utf8(header);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  // After the loop start lies behind the last line end, so equality means that no unfinished line
  // follows.
  ASSERT_EQ(start, text.size()) << "the header ends with CR LF";
  ASSERT_EQ(lines.size(), 3u);
  // 47 commas after the version text make 48 fields, as many as in the two lines below it.
  EXPECT_EQ(lines[0], "version 1.00" + std::string(47, ','));
  EXPECT_EQ(csv_fields(lines[1], ',').size(), 48u);
  EXPECT_EQ(csv_fields(lines[1], ',')[46], "item_weight");
  EXPECT_EQ(csv_fields(lines[2], ',').size(), 48u);
  EXPECT_EQ(csv_fields(lines[2], ',')[0], "宝贝名称");
  EXPECT_EQ(csv_fields(lines[2], ',')[47], "无线详情");
}

TEST(PackageHeader, BusinessHeaderEqualsTheFixedBlock) {
  // The block's bytes were written down from the layout with a separate tool.
  Bytes expected;
  ASSERT_TRUE(read_file(test::fixture_path("generation/business_header.bin"), expected));
  ASSERT_EQ(expected.size(), 1086u);
  EXPECT_EQ(package_header(kBusinessPackage), expected);
}

TEST(PackageFile, EmptyRunsWriteTheHeaderOnly) {
  EXPECT_EQ(package_file_bytes("", kTaobaoPackage), package_header(kTaobaoPackage));
  const Bytes business = package_file_bytes("", kBusinessPackage);
  // The closing NUL is one UTF-16 unit, so two zero bytes follow the header even when there are no
  // rows.
  EXPECT_EQ(business, package_header(kBusinessPackage) + std::string(2, '\0'));
}

TEST(PackageFile, BusinessRowsAreUtf16WithCrLfAndAClosingNul) {
  const Bytes bytes = package_file_bytes("A\t\"标\"\r\n", kBusinessPackage);
  // 1086 is the length of the business header, checked in the test above; what follows it is the
  // rows.
  const Bytes rows = bytes.substr(1086);
  // Eight UTF-16 units of two bytes, low byte first: 标 is U+6807 and so 07 68. The length 16 is
  // given because the text contains zero bytes and would otherwise end after "A".
  const Bytes expected = std::string("A\0\t\0\"\0\x07\x68\"\0\r\0\n\0\0\0", 16);
  EXPECT_EQ(rows, expected);
}

TEST(PackageFile, TaobaoRowsAreConvertedToGbk) {
  const Bytes bytes = package_file_bytes("\"杯\"\r\n", kTaobaoPackage);
  EXPECT_EQ(bytes.substr(package_header(kTaobaoPackage).size()), "\"\xB1\xAD\"\r\n");
}

TEST(PackageFile, WriteReplacesTheFileAndReportsFailure) {
  test::TempDir dir;
  PackageRows rows;
  append_package_row(rows, sample_row(), kTaobaoPackage);
  const std::string path = dir.file("out.csv");
  // An existing file is put there first, so the write has to replace it and leave none of the old
  // text.
  ASSERT_TRUE(write_file_atomically(path, "old contents that are longer than nothing"));
  ASSERT_TRUE(write_package_file(rows, path, kTaobaoPackage));
  Bytes written;
  ASSERT_TRUE(read_file(path, written));
  EXPECT_EQ(written, package_file_bytes(rows.text(), kTaobaoPackage));

  std::string error;
  // A missing parent folder is a failure with a message; it is not created on the way.
  EXPECT_FALSE(write_package_file(rows, dir.file("missing/out.csv"), kTaobaoPackage, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(write_package_file(rows, "", kTaobaoPackage, &error));
}

TEST(PackageRows, ConcurrentAppendsLoseNoRowAndNeverInterleave) {
  PackageRows rows;
  constexpr int kThreads = 5;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  // t is captured by value, since the loop changes it while the threads are running.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&rows, t] {
      OfferRow row = sample_row();
      row.offer_id = std::to_string(t);
      for (int i = 0; i < kEach; ++i)
        append_package_row(rows, row, kTaobaoPackage);
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(rows.count(), kThreads * kEach);
  const std::string text = rows.text();
  size_t lines = 0;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ++lines;
    // Two rows mixed into each other would give a line with a wrong number of fields even if the
    // total of 5 × 200 = 1000 lines still held.
    EXPECT_EQ(csv_fields(text.substr(start, end - start), ',').size(), 48u);
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEach));
}

TEST(PackageRowGbkReplacements, CountsForTheGbkPackageOnly) {
  OfferRow row;
  row.offer_id = "1";
  row.title = "杯子😀";
  row.description = "<p>𠀀 and 😀</p>";
  // One emoji in the title, and 𠀀 and the emoji in the description, make 3 characters GBK cannot
  // hold. Type 4 is written as UTF-16, which has them all, so its count is 0.
  EXPECT_EQ(package_row_gbk_replacements(row, 5), 3u);
  EXPECT_EQ(package_row_gbk_replacements(row, 4), 0u);
  // The row laid out once counts the same.
  EXPECT_EQ(package_row_gbk_replacements(package_row(row, 5), 5), 3u);
  EXPECT_EQ(package_row_gbk_replacements(package_row(row, 4), 4), 0u);
  row.title = "杯子";
  row.description = "<p>desc</p>";
  EXPECT_EQ(package_row_gbk_replacements(row, 5), 0u);
  EXPECT_EQ(package_row_gbk_replacements(package_row(row, 5), 5), 0u);
}

// The picture folder is made when missing and must take a file; the file
// written to find out is gone afterwards. A folder that exists but takes no
// file (a file system that makes none, here /proc) is refused with the reason.
TEST(PictureFolder, IsMadeAndTriedWithAFileThatDoesNotStay) {
  test::TempDir dir;
  // Neither a nor b exists yet, so the missing parents have to be made as well.
  const std::string folder = dir.file("a/b/shop");
  std::string error;
  ASSERT_TRUE(prepare_picture_folder(folder, &error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  error.clear();
  EXPECT_FALSE(prepare_picture_folder("/proc/self", &error));
  EXPECT_FALSE(error.empty());

  ASSERT_TRUE(write_file_atomically(dir.file("plain"), "x"));
  // The path exists but is a file, so no folder can be made there.
  EXPECT_FALSE(prepare_picture_folder(dir.file("plain"), &error));
}

} // namespace
} // namespace kestrani
