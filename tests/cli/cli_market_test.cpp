// kestrani-cli run as a separate process against kestrani-market.
#include "cli/exit_codes.h"

#include "cli_process.h"
#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "support/csv_text.h"
#include "support/market_process.h"
#include "support/silent_server.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrani::cli {
namespace {

using namespace std::chrono_literals;
using test::SilentServer;

using test::CliResult;
using test::run_cli_process;

// The version line, the column names and the Chinese column titles; offers start at row index 3.
constexpr size_t kPackageHeaderLines = 3;
// Holds for both column header lines and for every offer row, but is not checked on the version
// line.
constexpr size_t kTaobaoColumns = 48;
constexpr size_t kTitleColumn = 0;
// Compared with the whole of standard error, so the full-width punctuation has to match too.
constexpr const char* kLimitMessage =
    "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！";

// A file that cannot be read gives the text "<missing>" instead of an empty string, so a failed
// comparison shows the cause. list_titles then returns that text as its only title.
std::string read_gbk_file(const std::string& path) {
  Bytes bytes;
  return read_file(path, bytes) ? gbk_to_utf8(bytes) : std::string("<missing>");
}

// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper; the calling
// test goes on with its next line.
void write_gbk_file(const std::string& path, const std::string& utf8) {
  ASSERT_TRUE(write_file_atomically(path, utf8_to_gbk(utf8)));
}

std::vector<std::string> list_titles(const std::string& list_file) {
  std::vector<std::string> titles;
  const std::string text = read_gbk_file(list_file);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    // Without a closing CRLF, end is npos and the length is far too large, which substr cuts down
    // to the rest of the text.
    const std::string line = text.substr(pos, end - pos);
    titles.push_back(line.substr(0, line.find("||")));
    // Leaving here is necessary: npos + 2 wraps round to 1, and the loop would start again near
    // the beginning of the text.
    if (end == std::string::npos)
      break;
    pos = end + 2;
  }
  return titles;
}

// Counts occurrences, not lines: a part found twice in one line counts twice. The numbers match
// lines only for a part that stands once in each, such as "\r\n" or a fixed log phrase.
size_t count_lines(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Checks a type-5 package with an independent reader: the three header lines,
// then rows of exactly 48 fields. Returns the titles of the rows.
std::multiset<std::string> check_taobao_package(const std::string& path) {
  const test::GbkCsv csv = test::read_gbk_csv(path);
  EXPECT_TRUE(csv.ok) << path;
  EXPECT_GE(csv.rows.size(), kPackageHeaderLines);
  // A multiset, because two offers may carry the same title and both must be counted.
  std::multiset<std::string> titles;
  // The EXPECT above does not stop the function, so this return keeps the header checks from
  // indexing rows that are not there.
  if (csv.rows.size() < kPackageHeaderLines)
    return titles;
  EXPECT_EQ(csv.rows[0][0], "version 1.00");
  EXPECT_EQ(csv.rows[1][0], "title");
  EXPECT_EQ(csv.rows[2][0], "宝贝名称");
  EXPECT_EQ(csv.rows[1].size(), kTaobaoColumns);
  EXPECT_EQ(csv.rows[2].size(), kTaobaoColumns);
  for (size_t i = kPackageHeaderLines; i < csv.rows.size(); ++i) {
    EXPECT_EQ(csv.rows[i].size(), kTaobaoColumns) << "row " << i;
    titles.insert(csv.rows[i][kTitleColumn]);
  }
  return titles;
}

// A simulator, and a home folder whose endpoints point at it.
class CliMarketTest : public ::testing::Test {
protected:
  // The arguments go to the simulator's command line. Derived fixtures use them to change its
  // behaviour for all of their tests.
  explicit CliMarketTest(std::vector<std::string> market_args = {})
      : market_(std::move(market_args)) {}

  // The order matters: the port is taken from a running simulator, and the endpoints file lies
  // inside the home folder, which must exist before the file is saved. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    ASSERT_TRUE(market_.running());
    ASSERT_TRUE(ensure_home_folder(home()));
    ASSERT_TRUE(
        save_endpoints(Endpoints::for_local_market(market_.port()), endpoints_file_path(home())));
  }

  std::string home() const { return dir_.file("home"); }
  // The name becomes the first label of the host, as in "putong.shop.localhost". The address ends
  // with a slash; a test that appends its own path cuts it off first.
  std::string shop(const std::string& name = "putong") const {
    return market_.host_url(name + ".shop.localhost") + "/";
  }
  // Puts --home before the subcommand, so each run finds the endpoints saved by SetUp. The child's
  // working folder is dir_, and relative output names therefore land there.
  CliResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home()});
    return run_cli_process(std::move(args), dir_.path());
  }
  // A list file of n rows that all name offers of the simulator.
  std::string big_list(int n) {
    // Every row has the same offer id and address; only the number in the title differs. Rows can
    // so be told apart in a package without the simulator having to know n offers. The file is
    // big.txt each time, so a second call in one test replaces the first list.
    std::string text;
    for (int i = 1; i <= n; ++i)
      text += "宝贝 " + std::to_string(i) + "||600000000001||1.00||" +
              market_.host_url("detail.localhost") + "/offer/600000000001.html\r\n";
    const std::string path = dir_.file("big.txt");
    write_gbk_file(path, text);
    return path;
  }

  // Declared before market_ and therefore destroyed after it: the folder outlives the simulator
  // object.
  test::TempDir dir_;
  test::MarketProcess market_;
};

// The whole path in one test: collect writes a list file, generate reads that same file, and the
// titles found in the package must be those of the list. The 60 offers of the shop are the number
// that the log, the list, the report and the simulator's statistics all have to agree on.
TEST_F(CliMarketTest, CollectThenGenerateWritesThePackage) {
  const std::string list = dir_.file("shop.txt");
  CliResult collected = cli({"collect", "--mode", "shop", "--list", list, shop()});
  ASSERT_EQ(collected.code, kExitOk) << collected.err;
  EXPECT_NE(collected.out.find("  共搜索到：60 个商品\n"), std::string::npos) << collected.out;
  EXPECT_EQ(count_lines(collected.out, "读取成功"), 3u); // three listing pages
  const std::vector<std::string> titles = list_titles(list);
  ASSERT_EQ(titles.size(), 60u);

  const std::string package = dir_.file("out/shop.csv");
  // The folder of the package has to exist beforehand; generate refuses a package path whose
  // folder is missing.
  std::filesystem::create_directories(dir_.file("out"));
  CliResult generated = cli({"generate", "--list", list, "--out", package, "--type", "5",
                             "--desc-pictures", "--fail-mode", "2"});
  ASSERT_EQ(generated.code, kExitOk) << generated.err;
  EXPECT_EQ(generated.err, "");
  // Every log line on its own line, in UTF-8, then the report.
  EXPECT_NE(generated.out.find("  去除空ID宝贝【实际宝贝数量为60  个宝贝】\n"), std::string::npos);
  EXPECT_EQ(count_lines(generated.out, "个宝贝 下载完成！\n"), 60u);
  EXPECT_NE(generated.out.find(" 文件写成功！\n"), std::string::npos);
  EXPECT_NE(generated.out.find("下载总数： 60\n成功下载： 60\n下载失败： 0\n"), std::string::npos);
  // Log text must reach standard output with plain newlines, without the CRLF that the list files
  // use.
  EXPECT_EQ(generated.out.find('\r'), std::string::npos);

  const std::multiset<std::string> package_titles = check_taobao_package(package);
  // Compared as multisets: the order of the rows is left open, but a lost, added or doubled title
  // fails.
  EXPECT_EQ(package_titles, std::multiset<std::string>(titles.begin(), titles.end()));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("out/shop"))); // the picture folder
  const test::MarketStats stats = market_.stats();
  ASSERT_TRUE(stats.valid());
  // 60 served for 60 rows, so the run fetched no offer more often than the list called for.
  EXPECT_EQ(stats.number("offers_served"), 60);
  EXPECT_EQ(stats.number("signature_failures"), 0);
}

// The fixture mixes ordinary offers with titles that strain CSV quoting. A quote or comma handled
// wrongly would shift the fields, and check_taobao_package would then see a row that has not 48 of
// them.
TEST_F(CliMarketTest, QuotesAndOddTitlesKeepEveryRowAt48Fields) {
  const std::string package = dir_.file("fixed.csv");
  CliResult r = cli({"generate", "--list", test::fixture_path("cli/fixed_offers.txt"), "--out",
                     package, "--type", "5", "--no-desc-pictures"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The row without an offer id goes; the line of three parts was never read.
  EXPECT_NE(r.out.find("【实际宝贝数量为15  个宝贝】"), std::string::npos);
  EXPECT_NE(r.out.find("下载总数： 15\n"), std::string::npos) << r.out;
  const std::multiset<std::string> titles = check_taobao_package(package);
  // The number of rows is not fixed at 15, as some offers may fail. It has to equal the number of
  // successes in the report, which is cut out below.
  EXPECT_GE(titles.size(), 1u);
  const size_t succeeded_at = r.out.find("成功下载： ");
  ASSERT_NE(succeeded_at, std::string::npos);
  // The number runs from the end of the label to the next newline: "成功下载： 12\n" gives "12".
  // Positions and sizes are in bytes, which fits because the label and the output are both UTF-8.
  EXPECT_EQ(std::to_string(titles.size()),
            r.out.substr(succeeded_at + std::string("成功下载： ").size(),
                         r.out.find('\n', succeeded_at) - succeeded_at -
                             std::string("成功下载： ").size()));
  EXPECT_TRUE(titles.count("陶瓷茶具套装 12头")) << test::read_gbk_csv(package).text;
  // A title with double quotes reads back whole, its quotes intact.
  EXPECT_EQ(
      std::count_if(titles.begin(), titles.end(),
                    [](const std::string& t) { return t.find("\"Nordic\"") != std::string::npos; }),
      1);
}

// The same offer is collected twice into one file: first with --append, where the old row must
// stay in front byte for byte, then without it, where the old content must go.
TEST_F(CliMarketTest, CollectAppendKeepsTheRowsOfTheFile) {
  const std::string list = dir_.file("list.txt");
  write_gbk_file(list, "旧宝贝||123||5.00||http://old/\r\n");
  const std::string offer = market_.host_url("detail.localhost") + "/offer/600000000003.html";
  CliResult r = cli({"collect", "--mode", "single", "--append", "--list", list, offer});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string text = read_gbk_file(list);
  EXPECT_EQ(text.rfind("旧宝贝||123||5.00||http://old/\r\n", 0), 0u) << text;
  // The four bars after the id enclose an empty price: in single mode the row holds title, id, no
  // price, and the address as it was given.
  EXPECT_NE(text.find("||600000000003||||" + offer + "\r\n"), std::string::npos) << text;
  EXPECT_EQ(count_lines(text, "\r\n"), 2u);

  // Without --append the file holds only what was collected.
  r = cli({"collect", "--mode", "single", "--list", list, offer});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(count_lines(read_gbk_file(list), "\r\n"), 1u);
}

// One case for each mode, every one with an address that yields no offer. The category address is
// built from shop() without its last slash, since "/search.htm" brings its own.
TEST_F(CliMarketTest, CollectingNothingExits1AndWritesNoFile) {
  const std::string list = dir_.file("empty.txt");
  // The simulator's third category of every shop holds no offer.
  const std::string category =
      shop().substr(0, shop().size() - 1) + "/search.htm?search=y&scid=8013&viewType=grid";
  // Each pair holds the arguments that follow "collect --list FILE" and the log line that this
  // mode must print.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--mode", "list", category}, "  该分类未识别到宝贝！\n"},
      {{"--mode", "single", market_.host_url("detail.localhost") + "/offer/1.html"},
       "  地址输入不正确，未识别到宝贝！\n"},
      {{"--mode", "shop", "http://" + market_.host_port("detail.localhost") + "/"},
       "  店铺地址输入不正确，未识别到宝贝！\n"},
  };
  for (const auto& [args, log] : cases) {
    SCOPED_TRACE(log);
    std::vector<std::string> all = {"collect", "--list", list};
    all.insert(all.end(), args.begin(), args.end());
    CliResult r = cli(all);
    // The log line goes to standard output and the reason for the refusal to standard error. All
    // three cases name the same list file, so it has to be absent after each of them.
    EXPECT_EQ(r.code, kExitRefused);
    EXPECT_NE(r.out.find(log), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("no offer was collected"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(list));
  }
}

// 1001 is the first count above the limit of 1000 that the message names. The refusal has to come
// before any work: no package, no picture folder "big", and no request to the gateway.
TEST_F(CliMarketTest, ListOf1001RowsShowsTheLimitAndStartsNothing) {
  const std::string package = dir_.file("big.csv");
  CliResult r = cli({"generate", "--list", big_list(1001), "--out", package});
  EXPECT_EQ(r.code, kExitRefused);
  EXPECT_EQ(r.err, std::string(kLimitMessage) + "\n");
  EXPECT_FALSE(std::filesystem::exists(package));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("big")));
  EXPECT_EQ(market_.stats().host_count("gw.localhost"), 0);
}

// The first line has no separator at all. The second splits into three parts, the last of them
// empty, which is one short of title, id, price and address. Neither counts as a row.
TEST_F(CliMarketTest, ListWithoutAnyRowExits1) {
  const std::string list = dir_.file("nothing.txt");
  write_gbk_file(list, "no separators here\r\n三个||部分||\r\n");
  CliResult r = cli({"generate", "--list", list, "--out", dir_.file("p.csv")});
  EXPECT_EQ(r.code, kExitRefused);
  EXPECT_NE(r.err.find("holds no offer"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.file("p.csv")));
}

// Eight bars are four separators and give five empty parts. Unlike the lines of the test above,
// these have enough parts, and they must still be refused because nothing stands in them.
TEST_F(CliMarketTest, AListOfSeparatorsOnlyHoldsNoOffer) {
  const std::string list = dir_.file("separators.txt");
  write_gbk_file(list, "||||||||\r\n||||||||\r\n");
  CliResult r = cli({"generate", "--list", list, "--out", dir_.file("p.csv")});
  EXPECT_EQ(r.code, kExitRefused) << r.err;
  EXPECT_NE(r.err.find("holds no offer"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.file("p.csv")));
  EXPECT_EQ(market_.stats().host_count("gw.localhost"), 0);
}

// The dot sits in the folder "a.b" while the last component, "shop", has none. The name must
// therefore still get ".csv" and become "a.b/shop.csv".
TEST_F(CliMarketTest, ADotInAFolderNameIsNoExtension) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_.file("a.b")));
  CliResult r = cli({"generate", "--list", big_list(1), "--out", dir_.file("a.b/shop")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(check_taobao_package(dir_.file("a.b/shop.csv")).size(), 1u);
}

TEST_F(CliMarketTest, AReaderThatGoesAwayDoesNotStopTheRun) {
  // generate | true: the reader has gone before the first log line.
  const std::string package = dir_.file("piped.csv");
  // Built by hand instead of through cli(), because the program to start is bash and the command
  // line of the CLI is only passed to it.
  std::vector<std::string> args =
      test::cli_command({"--home", home(), "generate", "--list", big_list(3), "--out", package});
  // The script runs its arguments as "$@"; the second "bash" fills $0, so that the CLI binary
  // becomes $1. PIPESTATUS[0] is the exit code of the CLI and not that of true. A run ended by
  // SIGPIPE would show as "cli 141", which is 128 + 13.
  args.insert(args.begin(), {"bash", "-c", "\"$@\" | true; echo \"cli ${PIPESTATUS[0]}\"", "bash"});
  CliResult r = test::run_program(args, dir_.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "cli 0\n") << r.err;
  EXPECT_EQ(check_taobao_package(package).size(), 3u);
}

TEST_F(CliMarketTest, UnwritablePackageGoesToTheFallbackFileAndExits4) {
  // A file name longer than any file system takes: the package cannot be
  // written, while its picture folder (named up to the first dot) can.
  const std::string taken = dir_.file("taken." + std::string(300, 'x') + ".csv");
  CliResult r = cli({"generate", "--list", big_list(3), "--out", taken});
  EXPECT_EQ(r.code, kExitFallbackOnly) << r.err;
  EXPECT_NE(r.err.find("could not be written to " + taken), std::string::npos) << r.err;
  // The fallback file is found by its prefix, as the rest of its name is not known to the test.
  std::vector<std::string> fallbacks;
  for (const auto& entry : std::filesystem::directory_iterator(home())) {
    if (entry.path().filename().string().rfind("package-", 0) == 0)
      fallbacks.push_back(entry.path().string());
  }
  // ASSERT, because fallbacks[0] is used next. There must be exactly one such file, and standard
  // error has to name it.
  ASSERT_EQ(fallbacks.size(), 1u);
  EXPECT_NE(r.err.find(fallbacks[0]), std::string::npos);
  // The fallback is a complete package with all three rows, not a partial file.
  EXPECT_EQ(check_taobao_package(fallbacks[0]).size(), 3u);
}

TEST_F(CliMarketTest, APictureFolderThatCannotBeMadeExits2BeforeAnyRequest) {
  // Nobody, not even root, can create a folder in /proc.
  CliResult r = cli({"generate", "--list", big_list(3), "--out", "/proc/kestrani-test.csv"});
  EXPECT_EQ(r.code, kExitBadInput) << r.err;
  EXPECT_NE(r.err.find("the picture folder /proc/kestrani-test cannot be created"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  // The path is tried out before the simulator is contacted at all, so not even the configuration
  // is requested.
  EXPECT_EQ(market_.stats().number("requests"), 0);
}

// A run with one good and one unknown offer still ends with kExitOk. The failed row goes to a list
// file named after the package, "p.csv" giving "p-failed.txt", which can be passed to --list as it
// is.
TEST_F(CliMarketTest, FailedOffersAreListedBesideThePackageForAnotherRun) {
  const std::string list = dir_.file("mixed.txt");
  const std::string detail = market_.host_url("detail.localhost");
  // 600000000404 is unknown to the gateway: it yields no row.
  write_gbk_file(list, "好的||600000000001||1.00||" + detail + "/offer/600000000001.html\r\n" +
                           "不存在||600000000404||2.00||" + detail +
                           "/offer/600000000404.html\r\n");
  const std::string package = dir_.file("p.csv");
  CliResult r = cli({"generate", "--list", list, "--out", package});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string failed = dir_.file("p-failed.txt");
  EXPECT_NE(r.out.find("失败宝贝列表已写入：" + failed), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 offers failed; their rows are in " + failed), std::string::npos) << r.err;
  // The row is written back with its title, id, price and address unchanged and without the row
  // that succeeded.
  EXPECT_EQ(read_gbk_file(failed),
            "不存在||600000000404||2.00||" + detail + "/offer/600000000404.html\r\n");

  // The list runs exactly the failures again.
  ASSERT_TRUE(market_.reset_stats());
  // The statistics were reset just before, so requests of the first run for the good offer cannot
  // show up in the check below. The offer fails again, and the exit code is again kExitOk.
  CliResult again = cli({"generate", "--list", failed, "--out", dir_.file("again.csv")});
  EXPECT_EQ(again.code, kExitOk) << again.err;
  EXPECT_NE(again.out.find("下载总数： 1"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("下载失败： 1"), std::string::npos) << again.out;
  const test::MarketStats stats = market_.stats();
  // The "&" after the id keeps a longer id that begins with the same digits from matching.
  for (const auto& [target, count] : stats.targets("gw.localhost"))
    EXPECT_NE(target.find("offerId=600000000404&"), std::string::npos) << target;
}

// The offer itself can be collected; only the writing of the list fails, since no file can be
// created in /proc. That has an exit code of its own, apart from the one for finding nothing.
TEST_F(CliMarketTest, UnwritableListFileExits5) {
  const std::string offer = market_.host_url("detail.localhost") + "/offer/600000000001.html";
  CliResult r = cli({"collect", "--mode", "single", "--list", "/proc/kestrani-list.txt", offer});
  EXPECT_EQ(r.code, kExitWriteFailed);
  EXPECT_NE(r.err.find("/proc/kestrani-list.txt cannot be written"), std::string::npos) << r.err;
}

// First the settings file alone decides and gives a type-4 package. Then flags ask for type 5 with
// other picture and failure settings, and the settings file must be the same afterwards.
TEST_F(CliMarketTest, SettingsFileDecidesAndFlagsOverrideOnlyInMemory) {
  const std::string options = options_file_path(home());
  // Written in GBK because the switches are the Chinese words 真 and 假.
  write_gbk_file(options, "[DL_PIC]\r\ndownload=真\r\ntaobao_only=假\r\nfall=1\r\n"
                          "[SAVE]\r\ntype=4\r\n");
  Bytes before;
  ASSERT_TRUE(read_file(options, before));
  const std::string list = big_list(2);

  CliResult from_file = cli({"generate", "--list", list, "--out", dir_.file("four.csv")});
  ASSERT_EQ(from_file.code, kExitOk) << from_file.err;
  Bytes four;
  ASSERT_TRUE(read_file(dir_.file("four.csv"), four));
  EXPECT_EQ(four.substr(0, 2), "\xFF\xFE"); // the UTF-16 business-assistant package

  CliResult flagged = cli({"generate", "--list", list, "--out", dir_.file("five.csv"), "--type",
                           "5", "--no-desc-pictures", "--fail-mode", "3"});
  ASSERT_EQ(flagged.code, kExitOk) << flagged.err;
  EXPECT_EQ(check_taobao_package(dir_.file("five.csv")).size(), 2u);

  Bytes after;
  ASSERT_TRUE(read_file(options, after));
  // Compared as raw bytes, so a rewrite with the same settings in another order or layout would
  // fail as well.
  EXPECT_EQ(after, before);
}

// Without --out the package gets a generated name in the home folder, recognised here by its
// "ruvA" prefix.
TEST_F(CliMarketTest, DefaultPackageGoesToTheHomeFolder) {
  CliResult r = cli({"generate", "--list", big_list(1)});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  std::vector<std::string> packages;
  for (const auto& entry : std::filesystem::directory_iterator(home())) {
    const std::string name = entry.path().filename().string();
    // Only regular files count: a picture folder takes the package's name without the extension
    // and would match the prefix too.
    if (name.rfind("ruvA", 0) == 0 && entry.is_regular_file())
      packages.push_back(entry.path().string());
  }
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(packages[0].substr(packages[0].size() - 4), ".csv");
  EXPECT_EQ(check_taobao_package(packages[0]).size(), 1u);
}

// The child runs in dir_, so "pkg" has to end up as dir_/pkg.csv.
TEST_F(CliMarketTest, RelativePackageNameIsTakenLikeTheSaveDialogTakesIt) {
  // No dot: ".csv" is added; the pictures go beside it and the description
  // links to them by absolute path.
  CliResult r = cli({"generate", "--list", big_list(1), "--out", "pkg", "--desc-pictures"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // "pkg" may exist, but only as the picture folder. A plain file there would mean that the
  // package was written without its extension.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("pkg")) &&
               !std::filesystem::is_directory(dir_.file("pkg")));
  const std::string package = dir_.file("pkg.csv");
  EXPECT_EQ(check_taobao_package(package).size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("pkg")));
  const std::string text = test::read_gbk_csv(package).text;
  EXPECT_NE(text.find("file://" + dir_.file("pkg/")), std::string::npos) << text;
  // A link with the relative path would depend on the folder from which the package is opened
  // later.
  EXPECT_EQ(text.find("file://pkg/"), std::string::npos);
}

// Runs the simulator with "--credentials 0", so that its configuration page hands out no
// credential.
class CliWithoutCredentials : public CliMarketTest {
protected:
  CliWithoutCredentials() : CliMarketTest({"--credentials", "0"}) {}
};

// Standard error is compared in full: the startup message, then one line with the configuration
// address and the place where it is set. Neither the package nor its picture folder may be left
// behind.
TEST_F(CliWithoutCredentials, GenerateExits3WithTheStartupMessage) {
  CliResult r = cli({"generate", "--list", big_list(2), "--out", dir_.file("p.csv")});
  EXPECT_EQ(r.code, kExitNoCredential);
  // The startup message, then which configuration failed.
  EXPECT_EQ(r.err, "预定信息 加载失败，请重新启动--\n"
                   "kestrani-cli: the configuration at " +
                       market_.host_url("config.localhost") +
                       "/logo.xml gave no credential (options/endpoints.ini in " + home() + ")\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("p.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("p")));
}

// Delays the simulator's answers by 400 ms, which keeps a run of 40 offers busy long enough to be
// interrupted.
class CliSlowMarket : public CliMarketTest {
protected:
  CliSlowMarket() : CliMarketTest({"--latency-ms", "400"}) {}
};

TEST_F(CliSlowMarket, CtrlCStopsTheRunWritesNothingAndExits130) {
  const std::string package = dir_.file("stopped.csv");
  test::CliProcess process(
      test::cli_command({"--home", home(), "generate", "--list", big_list(40), "--out", package}),
      dir_.path());
  // Waiting for this log line makes sure that the signal arrives while offers are being downloaded
  // and not during startup.
  ASSERT_TRUE(process.wait_for_output("开始下载")) << process.err();
  process.send_signal(SIGINT);
  EXPECT_EQ(process.wait(), kExitInterrupted) << process.err();
  // The exit code alone would not show an orderly stop: wait() reports 130 for a process killed by
  // SIGINT as well. Only the message proves that the program handled the signal itself.
  EXPECT_NE(process.err().find("stopped; no package was written"), std::string::npos);
  EXPECT_EQ(process.out().find("下载总数"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(package));
}

// The server takes connections, and the signal is sent while the client still waits for its first
// answer. Ctrl-C has to break off that wait in both modes.
TEST(CliCollect, CtrlCWhileTheFirstPageIsAwaitedExits130AtOnce) {
  SilentServer server;
  ASSERT_GT(server.port(), 0);
  test::TempDir dir;
  const std::string list = dir.file("items.txt");
  for (const std::string mode : {"single", "shop"}) {
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) +
                                (mode == "single" ? "/offer/1.html" : "/");
    // The count before the start is the mark to compare with, since the same server is used for
    // both modes.
    const int before = server.take_connections();
    test::CliProcess process(test::cli_command({"--home", dir.file("home"), "collect", "--mode",
                                                mode, "--list", list, address}),
                             dir.path());
    // Once the count has grown the client is connected, so the signal hits a request in progress.
    // The 30 s only bound a start that went wrong.
    ASSERT_TRUE(test::wait_until([&] { return server.take_connections() > before; }, 30s))
        << process.err();
    const auto interrupted = std::chrono::steady_clock::now();
    process.send_signal(SIGINT);
    // wait() gets twice the time that the next check allows. A stop that takes between 10 and 20 s
    // thus fails as too slow and not as a missing exit code.
    EXPECT_EQ(process.wait(20s), kExitInterrupted) << mode << ": " << process.err();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 10s) << mode;
    EXPECT_NE(process.err().find("stopped; the list file was not written"), std::string::npos)
        << process.err();
    EXPECT_FALSE(std::filesystem::exists(list));
  }
}

TEST(CliDemo, WritesAPackageThatAnIndependentReaderOpensAndStopsTheSimulator) {
  test::TempDir dir;
  const std::string folder = dir.file("demo");
  CliResult r = run_cli_process({"demo", "--out", folder}, dir.path());
  ASSERT_EQ(r.code, kExitOk) << r.out << r.err;

  // Returns the rest of the line that begins with the label, or an empty string if there is none.
  // The newline searched in front keeps the label from matching inside a line: for "\npackage:
  // /x\n" the value starts at the newline plus 1 plus the 9 characters of the label.
  auto value_after = [&](const std::string& label) {
    const size_t at = r.out.find("\n" + label);
    if (at == std::string::npos)
      return std::string();
    const size_t begin = at + 1 + label.size();
    return r.out.substr(begin, r.out.find('\n', begin) - begin);
  };
  const std::string package = value_after("package: ");
  EXPECT_EQ(package, folder + "/shop.csv");
  EXPECT_EQ(value_after("pictures: "), folder + "/shop");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/shop"));
  EXPECT_NE(r.out.find("下载总数： 60\n成功下载： 60\n下载失败： 0\n"), std::string::npos);
  // Description pictures were downloaded and the description links to them.
  EXPECT_FALSE(std::filesystem::is_empty(folder + "/shop"));
  EXPECT_NE(test::read_gbk_csv(package).text.find("file://" + folder + "/shop/"),
            std::string::npos);

  const std::multiset<std::string> titles = check_taobao_package(package);
  EXPECT_EQ(titles.size(), 60u);
  const std::vector<std::string> listed = list_titles(folder + "/shop-list.txt");
  // The demo leaves its collected list beside the package, and both have to hold the same titles.
  EXPECT_EQ(titles, std::multiset<std::string>(listed.begin(), listed.end()));
  for (const std::string& title : titles) // Chinese titles came through GBK unchanged
    EXPECT_TRUE(std::any_of(title.begin(), title.end(), [](char c) {
      // Bytes from 0x80 up occur in UTF-8 only in characters outside ASCII. The cast is needed
      // because plain char may be signed, and no such value would then reach 0x80.
      return static_cast<unsigned char>(c) >= 0x80;
    })) << title;

  // The simulator it started is gone.
  const std::string marker = "marketplace simulator: http://127.0.0.1:";
  const size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos);
  // atoi stops at the first character that is no digit, so the rest of the line does not matter.
  const int port = std::atoi(r.out.c_str() + at + marker.size());
  ASSERT_GT(port, 0);
  int status = 0;
  // An empty reply and a status still at 0 mean that nothing answers on the port any more.
  EXPECT_EQ(test::loopback_request(port, "GET", "market.localhost", "/", &status), "");
  EXPECT_EQ(status, 0);

  // A second demo into the same folder refuses and starts nothing.
  CliResult again = run_cli_process({"demo", "--out", folder}, dir.path());
  // The first demo filled the folder, and a second one has to refuse it instead of mixing its
  // files with the old ones.
  EXPECT_EQ(again.code, kExitBadInput);
  EXPECT_NE(again.err.find("is not empty"), std::string::npos);
}

// Stopping the demo must end two things: its own work and the simulator it started, which is a
// listener that would otherwise stay on its port.
TEST(CliDemo, CtrlCStopsTheWorkAndTheSimulator) {
  test::TempDir dir;
  const std::string folder = dir.file("demo");
  test::CliProcess process(test::cli_command({"demo", "--out", folder}), dir.path());
  ASSERT_TRUE(process.wait_for_output("collecting the shop")) << process.err();
  process.send_signal(SIGINT);
  EXPECT_EQ(process.wait(), kExitInterrupted) << process.out() << process.err();
  // Only the start of the message is checked, as its ending depends on whether collecting or
  // generating was interrupted.
  EXPECT_NE(process.err().find("stopped;"), std::string::npos) << process.err();
  EXPECT_FALSE(std::filesystem::exists(folder + "/shop.csv"));

  // Read after wait() has returned, when both streams have ended and the text is complete.
  const std::string out = process.out();
  const std::string marker = "marketplace simulator: http://127.0.0.1:";
  const size_t at = out.find(marker);
  ASSERT_NE(at, std::string::npos);
  const int port = std::atoi(out.c_str() + at + marker.size());
  ASSERT_GT(port, 0);
  int status = 0;
  EXPECT_EQ(test::loopback_request(port, "GET", "market.localhost", "/", &status), "");
  EXPECT_EQ(status, 0);
}

// Everything the demo makes has to lie in one new folder, so the working folder, empty at first,
// must hold a single entry afterwards.
TEST(CliDemo, DefaultFolderIsNewInTheCurrentFolder) {
  test::TempDir dir;
  CliResult r = run_cli_process({"demo"}, dir.path());
  ASSERT_EQ(r.code, kExitOk) << r.err;
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    made.push_back(entry.path().filename().string());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind("demo-", 0), 0u);
  // The package is reported by its absolute path although no folder was given.
  EXPECT_NE(r.out.find("package: " + dir.path() + "/" + made[0] + "/shop.csv\n"), std::string::npos)
      << r.out;
}

} // namespace
} // namespace kestrani::cli
