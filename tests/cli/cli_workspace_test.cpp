// The workspace through kestrani-cli run as a separate process against
// kestrani-market: the kept list, runs continued after a kill, duplicates,
// the history.
#include "cli/exit_codes.h"

#include "cli_process.h"
#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "workspace/workspace.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <set>

namespace kestrani::cli {
namespace {

using test::CliResult;
using test::run_cli_process;

// A file that cannot be read gives a text that shows up in a failed comparison; lines_of makes one
// line of it, not none.
std::string read_gbk_file(const std::string& path) {
  Bytes bytes;
  return read_file(path, bytes) ? gbk_to_utf8(bytes) : std::string("<missing>");
}

// ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
void write_gbk_file(const std::string& path, const std::string& utf8) {
  ASSERT_TRUE(write_file_atomically(path, utf8_to_gbk(utf8)));
}

// Moves on by one byte after each hit, so overlapping occurrences count too: "aa" is found twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A final CR LF adds no empty line: "a\r\nb\r\n" and "a\r\nb" both give two lines. An empty file
// gives none, so the number of lines is the number of rows.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// A package's text with what legitimately differs between two runs made the
// same: main-picture names (they carry the time they were made) and the
// package's own folder.
std::string comparable_package(const std::string& path, const std::string& folder) {
  std::string text = read_gbk_file(path);
  // The placeholder does not contain the folder's path, so searching on from the same place comes
  // to an end.
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
    text.replace(at, folder.size(), "<folder>");
  // Turns ;abc123:1:0:|; into ;<name>:1:0:|; and leaves the position number to be compared. The
  // part after the name is only looked at, not consumed, because its closing semicolon is also the
  // one that leads in the next name. Being static, the expression is built once for all packages.
  static const std::regex main_picture_name("([\";])[0-9A-Za-z]+(?=:1:[0-9]+:\\|;)");
  return std::regex_replace(text, main_picture_name, "$1<name>");
}

// Requests of the open API's gateway that name the offer.
long long offer_requests(const test::MarketStats& stats, const std::string& offer_id) {
  // Adds up the requests of every target containing the id, however often each was asked for. It
  // shows whether a continued run went back to an offer it had already finished.
  long long count = 0;
  for (const auto& [target, n] : stats.targets("gw.localhost"))
    if (target.find(offer_id) != std::string::npos)
      count += n;
  return count;
}

// One market and one home folder last for a whole test, while every cli() call is a new process;
// what one call leaves for the next must therefore be on disk. 30 offers per shop is the number
// the tests expect, and the 20 ms of latency draws runs out so that they can be stopped part way.
class CliWorkspaceTest : public ::testing::Test {
protected:
  CliWorkspaceTest() : market_({"--offers-per-shop", "30", "--latency-ms", "20"}) {}

  void SetUp() override {
    ASSERT_TRUE(market_.running());
    ASSERT_TRUE(ensure_home_folder(home()));
    ASSERT_TRUE(
        save_endpoints(Endpoints::for_local_market(market_.port()), endpoints_file_path(home())));
  }

  std::string home() const { return dir_.file("home"); }
  std::string shop(const std::string& name = "putong") const {
    return market_.host_url(name + ".shop.localhost") + "/";
  }
  std::string offer_address(const std::string& id) const {
    return market_.host_url("detail.localhost") + "/offer/" + id + ".html";
  }
  CliResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home()});
    return run_cli_process(std::move(args), dir_.path());
  }
  // The shop's offers collected into a list file.
  std::string shop_list() {
    // Collects the shop on the first call and returns the same file afterwards, so a test can call
    // this repeatedly without crawling again.
    const std::string list = dir_.file("shop.txt");
    if (!std::filesystem::exists(list)) {
      const CliResult r = cli({"collect", "--mode", "shop", "--list", list, shop()});
      EXPECT_EQ(r.code, kExitOk) << r.err;
    }
    return list;
  }

  test::TempDir dir_;
  test::MarketProcess market_;
};

TEST_F(CliWorkspaceTest, ListImportedIsThereForTheNextProgramAndExportsAsItCame) {
  const std::string list = shop_list();
  ASSERT_EQ(lines_of(read_gbk_file(list)).size(), 30u);
  // Without --append an import replaces the list; with it, rows are added to what is there.
  CliResult r = cli({"list", "import", list});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("the item list holds 30"), std::string::npos) << r.out;

  // Another process, the same home folder: the list is there.
  const std::string exported = dir_.file("exported.txt");
  r = cli({"list", "export", exported});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  Bytes original, written;
  ASSERT_TRUE(read_file(list, original));
  ASSERT_TRUE(read_file(exported, written));
  // Compared as raw bytes, so encoding, line ends and row order must all survive the way through
  // the workspace.
  EXPECT_EQ(written, original);

  // Appending the same file again adds nothing: every offer is listed already.
  r = cli({"list", "import", "--append", list});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("30 rows name an offer already listed; they were left out"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("the item list holds 30"), std::string::npos);
  // 30 rows held and 30 let in again make 60, the number the failed import below must leave
  // unchanged.
  r = cli({"list", "import", "--append", "--keep-duplicates", list});
  EXPECT_NE(r.out.find("the item list holds 60"), std::string::npos) << r.out;

  // A file that cannot be read leaves the list as it was.
  r = cli({"list", "import", dir_.file("missing.txt")});
  EXPECT_EQ(r.code, kExitBadInput);
  r = cli({"list", "export", exported});
  EXPECT_NE(r.out.find("exported 60 rows"), std::string::npos) << r.out;
}

TEST_F(CliWorkspaceTest, AnOfferAlreadyListedIsSkippedAcrossModes) {
  const std::string list = shop_list();
  const std::vector<std::string> lines = lines_of(read_gbk_file(list));
  ASSERT_FALSE(lines.empty());
  // A row is title||id||price||address, so the id is the 12 characters after the first separator.
  const std::string offer_id = lines[0].substr(lines[0].find("||") + 2, 12);
  // A shop crawled, then one of its offers taken singly, then the shop again.
  // Nothing new: exit 1, the file as it was.
  CliResult r =
      cli({"collect", "--mode", "single", "--append", "--list", list, offer_address(offer_id)});
  EXPECT_EQ(r.code, kExitRefused) << r.err;
  EXPECT_NE(r.out.find("列表中已有的宝贝已跳过：1 个"), std::string::npos) << r.out;
  // The single offer came from the same shop, so this crawl too meets nothing but offers already
  // listed.
  r = cli({"collect", "--mode", "shop", "--append", "--list", list, shop()});
  EXPECT_EQ(r.code, kExitRefused) << r.err;
  EXPECT_NE(r.out.find("列表中已有的宝贝已跳过："), std::string::npos) << r.out;
  EXPECT_EQ(lines_of(read_gbk_file(list)).size(), 30u);
}

TEST_F(CliWorkspaceTest, HistoryTellsRunsAndWhereAnOfferWentAndSkipGeneratedLeavesThemOut) {
  const std::string list = shop_list();
  const std::vector<std::string> lines = lines_of(read_gbk_file(list));
  const std::string first = dir_.file("first.txt");
  write_gbk_file(first, lines[0] + "\r\n" + lines[1] + "\r\n");
  const std::string package = dir_.file("first.csv");
  CliResult r = cli({"generate", "--list", first, "--out", package});
  ASSERT_EQ(r.code, kExitOk) << r.err;

  r = cli({"history"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The match begins at the tab before the package, which leaves out whatever the line holds ahead
  // of it.
  EXPECT_NE(r.out.find("\t" + package + "\t2\t2\t0\tyes\n"), std::string::npos) << r.out;
  const std::string offer_id = lines[0].substr(lines[0].find("||") + 2, 12);
  r = cli({"history", offer_id});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("\t" + package + "\t"), std::string::npos) << r.out;
  // An offer that was never generated is refused, not answered with an empty list.
  r = cli({"history", "999999999999"});
  EXPECT_EQ(r.code, kExitRefused);

  // Three rows, two of them generated before: one is left.
  const std::string three = dir_.file("three.txt");
  write_gbk_file(three, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
  const std::string second = dir_.file("second.csv");
  // The two offers went into first.csv, and this run writes second.csv: offers are skipped by the
  // whole history, not by package. 3 rows less 2 leave the total of 1 checked below.
  r = cli({"generate", "--list", three, "--out", second, "--skip-generated"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(count_of(r.out, "跳过已生成过的宝贝【2  个宝贝】"), 1u) << r.out;
  EXPECT_NE(r.out.find("下载总数： 1\n"), std::string::npos) << r.out;
  // Off by default: all three.
  r = cli({"generate", "--list", three, "--out", dir_.file("third.csv")});
  EXPECT_NE(r.out.find("下载总数： 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(count_of(r.out, "跳过已生成过的宝贝"), 0u);
}

TEST_F(CliWorkspaceTest, ResumeWithoutAnUnfinishedRunExits1) {
  // A well-formed request with nothing to continue gives kExitRefused. The two after it are
  // malformed and give kExitBadInput: one does not say which package to continue, the other brings
  // a list although a continued run takes its items from the workspace.
  CliResult r = cli({"generate", "--resume", "--out", dir_.file("never.csv")});
  EXPECT_EQ(r.code, kExitRefused);
  EXPECT_NE(r.err.find("has no unfinished run to continue"), std::string::npos) << r.err;
  r = cli({"generate", "--resume"});
  EXPECT_EQ(r.code, kExitBadInput);
  r = cli({"generate", "--resume", "--list", shop_list(), "--out", dir_.file("x.csv")});
  EXPECT_EQ(r.code, kExitBadInput);
}

TEST_F(CliWorkspaceTest, ADamagedWorkspaceIsSetAsideWithAMessageNamingBoth) {
  const std::string path = home() + "/workspace.sqlite";
  write_gbk_file(path, "no database at all");
  // The damage does not stop the command: it ends with kExitOk and tells of the file set aside on
  // standard error.
  const CliResult r = cli({"list", "export", dir_.file("out.txt")});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(home() + "/workspace-damaged-"), std::string::npos) << r.err;
  // Exactly one file may be set aside, and it must still hold the original bytes, so nothing of
  // the user's is lost.
  size_t set_aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home()))
    if (entry.path().filename().string().rfind("workspace-damaged-", 0) == 0 &&
        read_gbk_file(entry.path().string()) == "no database at all")
      ++set_aside;
  EXPECT_EQ(set_aside, 1u);
}

// The largest "成功提取了：  N  个宝贝" count in a crawl's output.
size_t listed_so_far(const std::string& out) {
  // The output is read while the crawl is still writing, so the text may break off right after the
  // marker; such a hit has no digits and is passed over. Taking the largest number makes the order
  // of the lines irrelevant.
  const std::string marker = "成功提取了：  ";
  size_t most = 0;
  for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
    const size_t digits = at + marker.size();
    size_t end = digits;
    // isdigit needs a value in the range of unsigned char, and the bytes of Chinese text can be
    // negative as plain char.
    while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end])))
      ++end;
    if (end > digits)
      most = std::max(most, static_cast<size_t>(std::stoul(out.substr(digits, end - digits))));
  }
  return most;
}

// A crawl into the window's list killed (SIGKILL) at seeded points: what was
// listed half a second before the kill is kept, and crawling again fills in the
// rest without listing any offer twice.
TEST(CliWorkspaceCrawl, AKilledCrawlKeepsItsListAndAnotherFillsInTheRest) {
  // 1000 offers and 400 ms of latency make the crawl long enough to be still running when it is
  // killed, even after six pages.
  test::MarketProcess market({"--shops", "1", "--offers-per-shop", "1000", "--latency-ms", "400"});
  ASSERT_TRUE(market.running());
  test::TempDir dir;
  const std::string home = dir.file("home");
  ASSERT_TRUE(ensure_home_folder(home));
  ASSERT_TRUE(
      save_endpoints(Endpoints::for_local_market(market.port()), endpoints_file_path(home)));
  const std::string shop = market.host_url("putong.shop.localhost") + "/";
  // A fixed seed repeats the same kill points on each run with the same standard library.
  std::mt19937 seeded(2026);
  std::uniform_int_distribution<int> pages(1, 6);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const size_t pages_read = static_cast<size_t>(pages(seeded));
    SCOPED_TRACE("killed after " + std::to_string(pages_read) + " pages");
    // Each attempt starts from an empty list.
    const std::string empty = dir.file("empty.txt");
    // Importing an empty file without --append clears the list kept from the attempt before.
    ASSERT_TRUE(write_file_atomically(empty, Bytes{}));
    ASSERT_EQ(run_cli_process({"--home", home, "list", "import", empty}, dir.path()).code, kExitOk);
    size_t kept_before_kill = 0;
    {
      test::CliProcess process(
          test::cli_command({"--home", home, "collect", "--mode", "shop", "--workspace", shop}),
          dir.path());
      // Counts the pages reported as read; more than pages_read may have come in between two
      // looks, hence at least.
      ASSERT_TRUE(
          test::wait_until([&] { return count_of(process.out(), "读取成功") >= pages_read; },
                           std::chrono::seconds(60)));
      // What was listed by now must survive a kill half a second later.
      kept_before_kill = listed_so_far(process.out());
      // The condition is only that the time has come, so this is a plain half-second pause; the
      // limit of two seconds lies well beyond it.
      const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      test::wait_until([&] { return std::chrono::steady_clock::now() >= kill_at; },
                       std::chrono::seconds(2));
      process.send_signal(SIGKILL);
      // 128 + SIGKILL also proves that the crawl was still running; one that had finished would
      // give its own exit code.
      EXPECT_EQ(process.wait(), 128 + SIGKILL);
    }
    const std::string exported = dir.file("kept.txt");
    ASSERT_EQ(run_cli_process({"--home", home, "list", "export", exported}, dir.path()).code,
              kExitOk);
    const std::vector<std::string> kept = lines_of(read_gbk_file(exported));
    // The crawl went on for half a second after the count was taken, so the list may hold more
    // than that number but not less.
    EXPECT_GE(kept.size(), kept_before_kill);
    std::set<std::string> unique(kept.begin(), kept.end());
    EXPECT_EQ(unique.size(), kept.size());

    const CliResult again = run_cli_process(
        {"--home", home, "collect", "--mode", "shop", "--workspace", shop}, dir.path());
    ASSERT_EQ(again.code, kExitOk) << again.err;
    // A kill may come before anything was saved; then the second crawl has nothing to skip and
    // prints no such line.
    if (!kept.empty()) {
      EXPECT_NE(again.out.find("列表中已有的宝贝已跳过："), std::string::npos);
    }
    ASSERT_EQ(run_cli_process({"--home", home, "list", "export", exported}, dir.path()).code,
              kExitOk);
    const std::vector<std::string> whole = lines_of(read_gbk_file(exported));
    // The number of lines shows that nothing is missing, the set below that the 1000 are all
    // different.
    EXPECT_EQ(whole.size(), 1000u);
    EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), 1000u);
  }
}

// A run killed (SIGKILL) at ten seeded points, then continued: the package
// equals an uninterrupted run's, the items finished before the kill are not
// asked for again, and a finished run is not offered again.
TEST_F(CliWorkspaceTest, ARunKilledAtTenPointsThenContinuedWritesTheSamePackage) {
  const std::string list = shop_list();
  const size_t total = lines_of(read_gbk_file(list)).size();
  ASSERT_EQ(total, 30u);
  std::filesystem::create_directories(dir_.file("ref"));
  // The reference and each attempt use the same file name in folders of their own, so that after
  // comparable_package() has replaced the folder the texts can be equal.
  const std::string reference = dir_.file("ref/pkg.csv");
  ASSERT_TRUE(market_.reset_stats());
  CliResult r = cli({"generate", "--list", list, "--out", reference, "--desc-pictures"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const long long reference_pictures = market_.stats().number("picture_requests");
  const std::string expected = comparable_package(reference, dir_.file("ref/pkg"));
  // Three header lines and one line per offer, 33 in all; a short reference would make the later
  // comparisons worthless.
  ASSERT_EQ(lines_of(expected).size(), 3 + total);

  std::mt19937 seeded(26);
  // Draws from 0 to 29, so the kill is never set to wait for the last of the 30 items.
  std::uniform_int_distribution<int> point(0, static_cast<int>(total) - 1);
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int kill_after = point(seeded);
    SCOPED_TRACE("killed after " + std::to_string(kill_after) + " items");
    // An unfinished run is looked up by its package path, so a new folder keeps the attempts apart
    // although they share one workspace.
    const std::string folder = dir_.file("p" + std::to_string(attempt));
    std::filesystem::create_directories(folder);
    const std::string package = folder + "/pkg.csv";
    ASSERT_TRUE(market_.reset_stats());
    {
      test::CliProcess process(test::cli_command({"--home", home(), "generate", "--list", list,
                                                  "--out", package, "--desc-pictures"}),
                               dir_.path());
      // Needed above all when kill_after is 0: the wait after it would be over at once, perhaps
      // before the run was recorded in the workspace.
      ASSERT_TRUE(process.wait_for_output("开始下载")) << process.err();
      ASSERT_TRUE(test::wait_until(
          [&] {
            return count_of(process.out(), "个宝贝 下载完成！") >= static_cast<size_t>(kill_after);
          },
          std::chrono::seconds(60)));
      process.send_signal(SIGKILL);
      EXPECT_EQ(process.wait(), 128 + SIGKILL);
    }
    // A killed run leaves no package behind; the finished items are held in the workspace until
    // the run is continued.
    EXPECT_FALSE(std::filesystem::exists(package));
    // The items the workspace holds as finished at the kill.
    std::set<std::string> finished_ids;
    std::vector<std::string> all_ids;
    {
      Workspace workspace;
      // The workspace is opened in a block of its own, so that the test has let go of the database
      // before the next process works on it.
      ASSERT_TRUE(workspace.open(home() + "/workspace.sqlite"));
      const std::optional<UnfinishedRun> unfinished = workspace.unfinished_run(package);
      ASSERT_TRUE(unfinished);
      EXPECT_EQ(unfinished->start.items.size(), total);
      for (const FinishedItem& item : unfinished->resume.finished)
        finished_ids.insert(item.item.offer_id);
      for (const ItemRow& row : unfinished->start.items)
        all_ids.push_back(row.offer_id);
    }
    // Each line seen before the kill stands for an item already stored, so an item must be saved
    // before it is reported as finished. More may have been stored before the signal arrived.
    EXPECT_GE(finished_ids.size(), static_cast<size_t>(kill_after));
    // Copied before the reset, because the sums further down need the requests of both parts.
    const test::MarketStats first_part = market_.stats();
    ASSERT_TRUE(market_.reset_stats());

    r = cli({"generate", "--resume", "--out", package});
    ASSERT_EQ(r.code, kExitOk) << r.err << r.out;
    EXPECT_NE(r.out.find("继续上次的生成【已完成 " + std::to_string(finished_ids.size()) + "/30"),
              std::string::npos)
        << r.out;
    // The whole run is counted; only the items not finished were fetched.
    EXPECT_NE(r.out.find("下载总数： 30\n"), std::string::npos) << r.out;
    // With 12 items finished at the kill, the continued run prints 18 such lines, though its total
    // still says 30.
    EXPECT_EQ(count_of(r.out, "个宝贝 下载完成！\n"), total - finished_ids.size());
    const test::MarketStats second_part = market_.stats();
    // No finished offer is asked again. (Answers to the killed program's last
    // requests may still be counted here: at most the five items in flight.)
    for (const std::string& id : all_ids)
      if (finished_ids.count(id) > 0)
        EXPECT_EQ(offer_requests(second_part, id), 0) << id;
      else
        EXPECT_GE(offer_requests(second_part, id), 1) << id;
    // Items under way at the kill were served but not stored, so they are served again; that may
    // cost up to five requests beyond one per offer.
    EXPECT_LE(first_part.number("offers_served") + second_part.number("offers_served"),
              static_cast<long long>(total) + 5);
    // The pictures of those items may be fetched twice as well, so 35 requests above the
    // uninterrupted run are allowed.
    EXPECT_LE(first_part.number("picture_requests") + second_part.number("picture_requests"),
              reference_pictures + 5 * 7);

    // Equal text means that stored and newly fetched items were put back together in the order of
    // the list, not in the order they were finished.
    EXPECT_EQ(comparable_package(package, folder + "/pkg"), expected);

    // Finished: not offered again.
    r = cli({"generate", "--resume", "--out", package});
    EXPECT_EQ(r.code, kExitRefused) << r.out;
  }
}

} // namespace
} // namespace kestrani::cli
