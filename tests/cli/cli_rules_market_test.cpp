// Listing rules and the check, end to end: kestrani-cli run as a separate
// process against kestrani-market with the offers that break the listing
// assistant's rules.
#include "cli/exit_codes.h"

#include "cli_process.h"
#include "core/codepage.h"
#include "core/file_io.h"
#include "generation/package_check.h"
#include "generation/title_rules.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "support/csv_text.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace kestrani::cli {
namespace {

using test::CliResult;
using test::run_cli_process;

// Offer id → its package row's fields.
using RowsById = std::map<std::string, std::vector<std::string>>;

// Rows are keyed by field 36, the offer id, so two rows of one offer would fall together; the
// tests' check for four entries catches that. A row of the wrong width fails an expectation and is
// left out, so a later at() on its id throws instead of reading past its end.
RowsById taobao_rows(const std::string& path) {
  const test::GbkCsv csv = test::read_gbk_csv(path);
  EXPECT_TRUE(csv.ok) << path;
  RowsById rows;
  // The first three rows are header lines; a package with nothing after them gives an empty map.
  for (size_t i = 3; i < csv.rows.size(); ++i) {
    // ASSERT needs a function returning void, so this expectation does not stop the loop, and the
    // test below is what protects the read of field 36.
    EXPECT_EQ(csv.rows[i].size(), 48u);
    if (csv.rows[i].size() == 48)
      rows[csv.rows[i][36]] = csv.rows[i];
  }
  return rows;
}

// The type-4 package read on its own: UTF-16LE, header lines ending in LF,
// rows in CR LF, tab-separated, quoted fields with doubled quotes.
RowsById business_rows(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(read_file(path, bytes));
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  // Leaves out the two bytes of the byte order mark and the last two bytes of the file: of 100
  // bytes, those from 2 to 97 are decoded.
  std::string text = utf16le_to_utf8(std::string_view(bytes).substr(2, bytes.size() - 4));
  RowsById rows;
  size_t line_number = 0;
  // Lines are cut at LF before quotes are looked at, so this reader needs packages whose quoted
  // fields hold no line feed.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (++line_number <= 3)
      continue;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Starting with one empty field keeps fields.back() valid from the first character; each tab
    // outside quotes then adds one, so 24 such tabs make 25 fields.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // Has to come before the plain quote case, which would otherwise close the field: "a""b" is
      // read as a"b. An empty field "" opens and closes, since its first quote is met while quoted
      // is still false.
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == '\t' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    EXPECT_EQ(fields.size(), 25u) << line;
    rows[fields[0]] = fields;
  }
  return rows;
}

// Each test has its own folder and its own market process. SetUp points a fresh home folder at
// that market, the tests generate a package through the command line, read it back with one of the
// readers above and pass it to check. market_ is declared after dir_, so it is destroyed first.
class CliRulesMarketTest : public ::testing::Test {
protected:
  CliRulesMarketTest() : market_({"--rule-breakers"}) {}

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. The home folder is made before
    // the endpoints file is saved under it.
    ASSERT_TRUE(market_.running());
    ASSERT_TRUE(ensure_home_folder(home()));
    ASSERT_TRUE(
        save_endpoints(Endpoints::for_local_market(market_.port()), endpoints_file_path(home())));
    std::string list;
    // The list gives all four offers the same title and the price 1.00. The packages are expected
    // to hold other titles and 39.00-based prices, so those values must come from the market's
    // answers and not from the list.
    for (const char* id : {"530000000001", "530000000002", "530000000003", "530000000004"})
      list += std::string("宝贝||") + id + "||1.00||" + market_.host_url("detail.localhost") +
              "/offer/" + id + ".html\r\n";
    ASSERT_TRUE(write_file_atomically(list_file(), utf8_to_gbk(list)));
    ASSERT_TRUE(write_file_atomically(dir_.file("replace.txt"), "测试宝贝=样品\n"));
  }

  std::string home() const { return dir_.file("home"); }
  std::string list_file() const { return dir_.file("rules.txt"); }
  // Puts --home ahead of the command, so that settings and workspace are the test's own, and runs
  // in the temporary folder, where relative paths end up.
  CliResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home()});
    return run_cli_process(std::move(args), dir_.path());
  }
  // One set of rules for both package types: price × 1.3 rounded up to a whole unit, then a title
  // prefix and a replacement. The type decides which reader the caller needs.
  CliResult generate(const std::string& package, const std::string& type) {
    return cli({"generate", "--list", list_file(), "--out", package, "--type", type,
                "--no-desc-pictures", "--markup", "30", "--round", "1", "--title-prefix", "新款",
                "--title-replace", dir_.file("replace.txt")});
  }

  // check on the package: exactly the rule breakers' rows, each with its one problem.
  void expect_check_names_the_breakers(const std::string& package) {
    CliResult checked = cli({"check", package});
    EXPECT_EQ(checked.code, kExitCheckFailed) << checked.out << checked.err;
    const std::string report = check_report_path(package);
    // The lambda takes the three bytes of the UTF-8 mark off before parsing, or they would stick
    // to the first heading.
    const test::CsvRows rows = test::parse_csv([&] {
      Bytes bytes;
      EXPECT_TRUE(read_file(report, bytes));
      EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
      return bytes.substr(3);
    }());
    // A multimap keeps a second problem of the same offer, which a map would drop, so an extra or
    // repeated row makes the comparison fail. Offer 530000000001 is not expected here: its title
    // was already cut to fit.
    std::multimap<std::string, std::string> problems; // offer id → problem
    for (size_t i = 1; i < rows.size(); ++i)
      problems.emplace(rows[i][1], rows[i][3]);
    const std::multimap<std::string, std::string> expected = {
        {"530000000002", std::string(check_text::kPriceTooLow)},
        {"530000000003", std::string(check_text::kTooManyPictures)},
        {"530000000004", std::string(check_text::kPictureTooLarge)}};
    EXPECT_EQ(problems, expected) << checked.out;
    EXPECT_NE(checked.out.find("4 个宝贝，3 个问题"), std::string::npos) << checked.out;
  }

  test::TempDir dir_;
  test::MarketProcess market_;
};

TEST_F(CliRulesMarketTest, TaobaoPackageCarriesTheRulesAndTheCheckNamesTheBreakers) {
  const std::string package = dir_.file("r5.csv");
  CliResult r = generate(package, "5");
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The title over 60 bytes was cut, and the log says which.
  EXPECT_NE(r.out.find("字节，已截断为："), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("宝贝ID：530000000001"), std::string::npos);

  const RowsById rows = taobao_rows(package);
  ASSERT_EQ(rows.size(), 4u);
  // 39.00 × 1.3 = 50.70, up to the whole unit.
  EXPECT_EQ(rows.at("530000000001")[7], "51.00");
  EXPECT_EQ(rows.at("530000000003")[7], "51.00");
  // A price of zero stays zero under a percentage, but comes out with two decimals; without rules
  // the same offer gives "0".
  EXPECT_EQ(rows.at("530000000002")[7], "0.00");
  // This title needs both title rules: the prefix 新款 in front and 样品 put in by the replacement
  // file.
  EXPECT_EQ(rows.at("530000000002")[0], "新款零元价格样品");
  EXPECT_EQ(rows.at("530000000004")[0], "新款大图样品");
  const std::string& cut = rows.at("530000000001")[0];
  EXPECT_EQ(cut.rfind("新款超长标题", 0), 0u) << cut;
  // The limit counts GBK bytes, two for a Chinese character, with the prefix included. A character
  // is not split, so when one byte is left and the next character needs two, the title ends at 59;
  // hence 59 or 60 are both right.
  EXPECT_LE(utf8_to_gbk(cut).size(), 60u);
  EXPECT_GE(utf8_to_gbk(cut).size(), 59u);

  expect_check_names_the_breakers(package);
}

TEST_F(CliRulesMarketTest, BusinessPackageCarriesTheRulesInEveryPrice) {
  const std::string package = dir_.file("r4.csv");
  CliResult r = generate(package, "4");
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const RowsById rows = business_rows(package);
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::string>& row = rows.at("530000000003");
  EXPECT_EQ(row[1], "新款六张主图样品");
  // Ranges 25.00 and 21.50, retail 39.00, the sku 25.00 and 39.00; all × 1.3, up to 1.
  EXPECT_EQ(row[16], "1,,33.00;100,,28.00;");
  // 25.00 × 1.3 = 32.50 becomes 33.00, 21.50 × 1.3 = 27.95 becomes 28.00, and 39.00 becomes 51.00.
  // The ranges are written in field 16 and again in field 9, so both places must agree.
  EXPECT_NE(row[9].find("\"8021\":\"51.00\""), std::string::npos) << row[9];
  EXPECT_NE(row[9].find("\"4341\":\"1,,33.00;100,,28.00;\""), std::string::npos) << row[9];
  EXPECT_NE(row[11].find("\"price\":33.00,\"retailPrice\":51.00,"), std::string::npos) << row[11];
  EXPECT_NE(rows.at("530000000002")[9].find("\"8021\":\"0.00\""), std::string::npos);

  expect_check_names_the_breakers(package);
}

TEST_F(CliRulesMarketTest, RulesOfTheSettingsFileAndTheCheckAfterTheRun) {
  ASSERT_TRUE(write_file_atomically(
      options_file_path(home()),
      utf8_to_gbk("[RULES]\r\nMarkup=30\r\nRound=1\r\nCheckAfterRun=真\r\n")));
  const std::string package = dir_.file("auto.csv");
  // Calls cli() and not generate(), whose options would set the same rules; the 51.00 below can
  // then come only from the settings file.
  CliResult r = cli(
      {"generate", "--list", list_file(), "--out", package, "--type", "5", "--no-desc-pictures"});
  // Problems found by the check after a run leave the run's exit code at kExitOk, unlike the check
  // command, which ends with kExitCheckFailed.
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(taobao_rows(package).at("530000000001")[7], "51.00");
  // The run checked its own package: the log says so and the report lies beside it.
  EXPECT_NE(r.out.find(" 数据包检查：3 个问题，报告：" + check_report_path(package) + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(std::filesystem::exists(check_report_path(package)));
}

TEST_F(CliRulesMarketTest, ATitleTheRulesEmptyIsWrittenAndNamedByTheCheck) {
  // With nothing after the equals sign the matched text is removed. It is the whole title of offer
  // 530000000004, and no prefix is given, so nothing remains.
  ASSERT_TRUE(write_file_atomically(dir_.file("empty.txt"), "大图测试宝贝=\n"));
  const std::string package = dir_.file("emptied.csv");
  CliResult r = cli({"generate", "--list", list_file(), "--out", package, "--type", "5",
                     "--no-desc-pictures", "--title-replace", dir_.file("empty.txt")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const RowsById rows = taobao_rows(package);
  ASSERT_EQ(rows.size(), 4u); // the row stays, its title empty
  EXPECT_EQ(rows.at("530000000004")[0], "");
  CliResult checked = cli({"check", package});
  EXPECT_EQ(checked.code, kExitCheckFailed);
  EXPECT_NE(checked.out.find("宝贝ID：530000000004    " + std::string(check_text::kTitleEmpty)),
            std::string::npos)
      << checked.out;
}

TEST_F(CliRulesMarketTest, WithoutRulesThePricesStayAsTheOffersGiveThem) {
  const std::string package = dir_.file("plain.csv");
  CliResult r = cli(
      {"generate", "--list", list_file(), "--out", package, "--type", "5", "--no-desc-pictures"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const RowsById rows = taobao_rows(package);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.at("530000000001")[7], "39.00");
  // The text of the price is passed on as it came, not reformatted to "0.00".
  EXPECT_EQ(rows.at("530000000002")[7], "0");
}

TEST_F(CliRulesMarketTest, BadRulesAndNoPackageAreRefusedWritingNothing) {
  const std::string package = dir_.file("never.csv");
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--markup", "thirty"},
                                              {"--add", "-5"},
                                              {"--round", "0.5"},
                                              {"--title-replace", dir_.file("missing.txt")}}) {
    // Each bad option is added to arguments that are otherwise complete, so the refusal is owed to
    // that option alone. All cases share one package path, and it must still be absent after each.
    std::vector<std::string> args = {"generate", "--list", list_file(), "--out", package};
    args.insert(args.end(), bad.begin(), bad.end());
    CliResult r = cli(args);
    EXPECT_EQ(r.code, kExitBadInput) << bad[0] << " " << r.err;
    EXPECT_FALSE(std::filesystem::exists(package));
  }
  // A list file is no package: a clear message, and no report.
  CliResult r = cli({"check", list_file()});
  EXPECT_EQ(r.code, kExitBadInput);
  EXPECT_NE(r.err.find("is not a listing-assistant package"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(check_report_path(list_file())));
}

} // namespace
} // namespace kestrani::cli
