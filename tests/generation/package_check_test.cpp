/*
 * Writes small listing packages with their pictures into a temporary folder, runs
 * check_package_file on them and compares the problems it reports. CraftedPackage makes rows that
 * pass, and the rule table spoils one thing at a time, so a report can be traced to a single rule.
 * The parameterized tests run for package types 5 and 4, which keep prices in different fields and
 * use other file extensions. Rows go through package_row and package_file_bytes, so the check
 * reads the same bytes a real run writes. The remaining tests cover type 4 prices, files that are
 * no package and the report.
 */
#include "generation/package_check.h"

#include "core/file_io.h"
#include "core/text.h"
#include "generation/package_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kestrani {
namespace {

using test::TempDir;

// The JPEG start bytes and 60 filler bytes, 64 in all. The check accepts this as a picture, so it
// does not decode the image.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');

// A package "shop.csv" (or ".txt" for type 4) in a temporary folder, with
// its picture folder "shop" beside it.
class CraftedPackage {
public:
  // The folder must exist before clean_row or picture writes a file into it.
  explicit CraftedPackage(int type) : type_(type) {
    std::filesystem::create_directories(picture_folder());
  }
  std::string path() const { return dir_.file(type_ == 4 ? "shop.txt" : "shop.csv"); }
  std::string picture_folder() const { return dir_.file("shop"); }
  std::string extension() const { return type_ == 4 ? ".ali" : ".tbi"; }
  void picture(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(write_file_atomically(picture_folder() + "/" + name + extension(), bytes));
  }

  // A row the listing assistant takes as it is.
  OfferRow clean_row(const std::string& id) const {
    // Making a row also writes its two picture files, the main one and the one in the description,
    // with the offer id in their names so that rows do not share files.
    picture("p" + id, kJpeg);
    OfferRow row;
    row.offer_id = id;
    row.title = "夏季 纯棉 T恤";
    row.amount = "100";
    // Row text is stored with its quotes already doubled for CSV, so the attribute is written with
    // two quotes on each side.
    row.description =
        "<p>纯棉</p><img src=\"\"file://" + picture_folder() + "/d" + id + ".jpg\"\">";
    EXPECT_TRUE(write_file_atomically(picture_folder() + "/d" + id + ".jpg", kJpeg));
    row.pictures = "p" + id + ":1:0:|;";
    if (type_ == 4) {
      // These prices have to fit together: the SKU price 9.00 lies between the range prices 8.00
      // and 10.00, and the retail price 15.00 matches the item price in features. A change to one
      // can make the row fail a second rule.
      row.price_ranges = "1,,10.00;10,,8.00;";
      row.features = "{\"\"4341\"\":\"\"1,,10.00;10,,8.00;\"\",\"\"8021\"\":\"\"15.00\"\"}";
      row.sku_array = "[{\"\"specAttributes\"\":{},\"\"specId\"\":\"\"x\"\",\"\"price\"\":9.00,"
                      "\"\"retailPrice\"\":15.00,\"\"amountOnSale\"\":1,\"\"saleCount\"\":0},]";
      row.sku_pics = "{\"\"3216\"\":[]}";
    } else {
      row.retail_price = "15.00";
      row.sku_props = ";";
    }
    return row;
  }

  void write(const std::vector<OfferRow>& rows) const {
    std::string text;
    for (const OfferRow& row : rows)
      text += package_row(row, type_);
    ASSERT_TRUE(write_file_atomically(path(), package_file_bytes(text, type_)));
  }

  // An unreadable package fails the expectation and still returns an empty result, so tests that
  // expect no problem rely on this expectation too.
  PackageCheck check(bool desc_pictures = false) const {
    PackageCheck result;
    CheckOptions options;
    options.desc_pictures_downloaded = desc_pictures;
    std::string error;
    EXPECT_TRUE(check_package_file(path(), options, result, &error)) << error;
    return result;
  }

private:
  int type_;
  TempDir dir_;
};

// One way to spoil a clean row and the problem text it must cause. mutate also gets the package,
// because some cases have to write a picture file.
struct RuleCase {
  const char* name;
  std::string_view problem;
  std::function<void(OfferRow&, const CraftedPackage&)> mutate;
  bool desc_pictures = false;
  bool both_kinds = true;
};

std::string repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

// Type 5 takes the item price from retail_price and type 4 from features, so both are set and one
// case serves both kinds.
void set_price(OfferRow& row, const std::string& price) {
  row.retail_price = price;
  row.features = "{\"\"8021\"\":\"\"" + price + "\"\"}";
}

const std::vector<RuleCase>& rule_cases() {
  namespace t = check_text;
  // Built once and shared by both package types. The long title is 1 + 30 × 2 = 61 bytes when
  // counted in GBK, where each of these characters takes two bytes; in UTF-8 it would be 91.
  static const std::vector<RuleCase> cases = {
      {"title empty", t::kTitleEmpty, [](OfferRow& r, auto&) { r.title = " "; }},
      {"title 61 bytes", t::kTitleTooLong,
       [](OfferRow& r, auto&) { r.title = "a" + repeat("中", 30); }},
      {"price empty", t::kPriceEmpty, [](OfferRow& r, auto&) { set_price(r, ""); }},
      {"price unreadable", t::kPriceEmpty, [](OfferRow& r, auto&) { set_price(r, "abc"); }},
      {"price 0", t::kPriceTooLow, [](OfferRow& r, auto&) { set_price(r, "0.0000"); }},
      {"price 0.009", t::kPriceTooLow, [](OfferRow& r, auto&) { set_price(r, "0.009"); }},
      {"price too high", t::kPriceTooHigh,
       [](OfferRow& r, auto&) { set_price(r, "100000000.01"); }},
      {"no main picture", t::kNoMainPicture, [](OfferRow& r, auto&) { r.pictures = ""; }},
      {"six main pictures", t::kTooManyPictures,
       [](OfferRow& r, const CraftedPackage& p) {
         // All six files exist and are valid pictures, so only their number is wrong. The third
         // number in an entry is its position, as in "six0:1:0:|;".
         r.pictures.clear();
         for (int i = 0; i < 6; ++i) {
           p.picture("six" + std::to_string(i), kJpeg);
           r.pictures += "six" + std::to_string(i) + ":1:" + std::to_string(i) + ":|;";
         }
       }},
      {"picture missing", t::kPictureMissing,
       [](OfferRow& r, auto&) { r.pictures = "gone:1:0:|;"; }},
      {"picture empty", t::kPictureEmpty,
       [](OfferRow& r, const CraftedPackage& p) {
         p.picture("empty", "");
         r.pictures = "empty:1:0:|;";
       }},
      {"picture not a picture", t::kNotAPicture,
       [](OfferRow& r, const CraftedPackage& p) {
         // An error page saved under a picture's name: the extension is right and only the content
         // shows it.
         p.picture("html", "<html>error</html>");
         r.pictures = "html:1:0:|;";
       }},
      {"picture over 3 MB", t::kPictureTooLarge,
       [](OfferRow& r, const CraftedPackage& p) {
         // The JPEG start is kept so that only the size fails: 3,145,728 + 64 bytes, just over 3
         // MB.
         p.picture("big", kJpeg + std::string(3 * 1024 * 1024, 'x'));
         r.pictures = "big:1:0:|;";
       }},
      {"description picture missing", t::kPictureMissing,
       [](OfferRow& r, const CraftedPackage& p) {
         // The path points into the package's own folder, but no such file was written. The main
         // picture stays valid.
         r.description = "<img src=\"\"file://" + p.picture_folder() + "/nothing.jpg\"\">";
       }},
      {"description too long", t::kDescriptionTooLong,
       [](OfferRow& r, auto&) { r.description = "<p>" + repeat("字", 25'000) + "</p>"; }},
      {"remote description picture", t::kRemotePicture,
       [](OfferRow& r, auto&) { r.description = "<img src=\"\"http://img.example/a.jpg\"\">"; },
       true},
      {"characters GBK lacks", t::kGbkLacks, [](OfferRow& r, auto&) { r.title += "😀"; }},
  };
  return cases;
}

class PackageCheckTest : public ::testing::TestWithParam<int> {};

TEST_P(PackageCheckTest, ACleanPackageHasNoProblem) {
  const CraftedPackage package(GetParam());
  package.write({package.clean_row("1001"), package.clean_row("1002")});
  // Passing true asks for downloaded description pictures; the clean rows already point to local
  // files, so this must not matter.
  const PackageCheck check = package.check(true);
  EXPECT_EQ(check.package_type, GetParam());
  EXPECT_EQ(check.rows, 2);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front().problem;
}

TEST_P(PackageCheckTest, EachRuleFailsAlone) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    const CraftedPackage package(GetParam());
    OfferRow bad = package.clean_row("2002");
    // The spoilt row stands second behind a clean one, which shows that rows are counted from 1
    // without the header and that the clean row is not blamed.
    c.mutate(bad, package);
    package.write({package.clean_row("2001"), bad});
    const PackageCheck check = package.check(c.desc_pictures);
    // Exactly one: a case that also broke a second rule would no longer show which rule found it.
    ASSERT_EQ(check.problems.size(), 1u);
    const CheckProblem& p = check.problems.front();
    EXPECT_EQ(p.problem, c.problem);
    EXPECT_EQ(p.row, 2);
    EXPECT_EQ(p.offer_id, "2002");
    // A type-5 package writes what GBK lacks as "?": the title reads back so.
    if (p.problem != check_text::kGbkLacks || GetParam() == 4) {
      EXPECT_EQ(p.title, bad.title);
    }
  }
}

TEST_P(PackageCheckTest, TheSameOfferTwice) {
  const CraftedPackage package(GetParam());
  package.write({package.clean_row("3001"), package.clean_row("3002"), package.clean_row("3001")});
  const PackageCheck check = package.check();
  // The later row is the one reported, here row 3, and the value names the id with the row where
  // it first stood.
  const std::vector<CheckProblem> expected = {
      {3, "3001", "夏季 纯棉 T恤", std::string(check_text::kDuplicateOffer), "3001 (1)"}};
  EXPECT_EQ(check.problems, expected);
}

TEST_P(PackageCheckTest, RemotePicturesAreFineWhenNotToBeDownloaded) {
  const CraftedPackage package(GetParam());
  OfferRow row = package.clean_row("4001");
  row.description = "<img src=\"\"http://img.example/a.jpg\"\">";
  package.write({row});
  // The same file gives no problem or one, depending only on the option.
  EXPECT_TRUE(package.check(false).problems.empty());
  EXPECT_EQ(package.check(true).problems.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PackageCheckTest, ::testing::Values(5, 4),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

TEST(PackageCheckBusinessTest, SkuAndRangePricesOutOfTheItemsRange) {
  const CraftedPackage package(4);
  OfferRow sku_high = package.clean_row("5001");
  // 11.00 is above the highest range price 10.00 although still below the item price 15.00. The
  // search text starts at "price", so retailPrice is left alone.
  sku_high.sku_array = replace_all(sku_high.sku_array, "price\"\":9.00", "price\"\":11.00");
  OfferRow range_zero = package.clean_row("5002");
  range_zero.price_ranges = "1,,0;";
  OfferRow sku_retail = package.clean_row("5003");
  sku_retail.sku_array =
      replace_all(sku_retail.sku_array, "retailPrice\"\":15.00", "retailPrice\"\":0.0000");
  package.write({sku_high, range_zero, sku_retail});
  const PackageCheck check = package.check();
  ASSERT_EQ(check.problems.size(), 3u);
  EXPECT_EQ(check.problems[0].problem, check_text::kSkuPriceOut);
  // The value is the text as it stands in the row, so "0" and "0.0000" below are not brought to
  // one form.
  EXPECT_EQ(check.problems[0].value, "11.00");
  EXPECT_EQ(check.problems[1].problem, check_text::kRangePriceOut);
  EXPECT_EQ(check.problems[1].value, "0");
  EXPECT_EQ(check.problems[2].problem, check_text::kSkuPriceOut);
  EXPECT_EQ(check.problems[2].value, "0.0000");
}

TEST(PackageCheckFileTest, AFileThatIsNoPackage) {
  TempDir dir;
  std::string error;
  PackageCheck check;
  EXPECT_FALSE(check_package_file(dir.file("missing.csv"), {}, check, &error));
  EXPECT_FALSE(error.empty());
  // A foreign CSV, an empty file, a lone UTF-16 byte-order mark, and a right version line with a
  // wrong header after it. The last shows that the first line alone is not enough.
  for (const std::string& bytes :
       {std::string("title,price\r\n1,2\r\n"), std::string(), std::string("\xFF\xFE", 2),
        std::string("version 1.00,,\r\nnot,a,header\r\n")}) {
    ASSERT_TRUE(write_file_atomically(dir.file("x.csv"), bytes));
    // Cleared so that each round has to set its own message and cannot pass on the one before.
    error.clear();
    EXPECT_FALSE(check_package_file(dir.file("x.csv"), {}, check, &error)) << bytes;
    EXPECT_NE(error.find("not a listing-assistant package"), std::string::npos) << error;
  }
  EXPECT_FALSE(check_package_file(dir.path(), {}, check, &error)); // a folder
}

TEST(PackageCheckFileTest, AnEmptyPackageAndAShortRow) {
  const CraftedPackage package(5);
  package.write({});
  EXPECT_EQ(package.check().rows, 0);
  // Three fields where the layout has 48. The row gives one problem for its shape, not one more
  // for each missing value.
  ASSERT_TRUE(write_file_atomically(package.path(), package_file_bytes("\"t\",1,2\r\n", 5)));
  const PackageCheck check = package.check();
  ASSERT_EQ(check.problems.size(), 1u);
  EXPECT_EQ(check.problems[0].problem, check_text::kBadRow);
}

TEST(PackageCheckFileTest, ReportIsUtf8WithBomBesideThePackage) {
  // The suffix goes before the extension, so the report lies beside the package without replacing
  // it.
  EXPECT_EQ(check_report_path("/out/shop.csv"), "/out/shop-check.csv");
  PackageCheck check;
  check.problems.push_back({2, "7", "a \"b\", c", "价格为空或无法识别", ""});
  const std::string bytes = check_report_bytes(check);
  // Text columns are always quoted, even when empty, and quotes inside are doubled; the row number
  // stands bare.
  EXPECT_EQ(bytes, "\xEF\xBB\xBF行,宝贝ID,标题,问题,值\r\n"
                   "2,\"7\",\"a \"\"b\"\", c\",\"价格为空或无法识别\",\"\"\r\n");
}

} // namespace
} // namespace kestrani
