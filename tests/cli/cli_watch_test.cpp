// The supplier watch through kestrani-cli run as a separate process against
// kestrani-market moved on by days: the report names exactly what the
// simulator says changed, a watch stopped with Ctrl-C and run again gives the
// same report, and faults and the call limit never make an offer "gone".
#include "cli/exit_codes.h"

#include "cli_process.h"
#include "core/file_io.h"
#include "core/list_text.h"
#include "generation/watch_report.h"
#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "support/csv_text.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "workspace/workspace.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace kestrani::cli {
namespace {

using test::CliResult;
using test::run_cli_process;

// 4 shops of 50 offers make the 200 that the tests expect in the watch's summary and use as the
// bound on offers served; change these together.
constexpr int kShops = 4;
constexpr int kOffersPerShop = 50;

// One row of the simulator's changes or of the report: offer, kind, old, new.
using ChangeKey = std::tuple<std::string, std::string, std::string, std::string>;

// The strings of the simulator's /_admin/changes, one object a line.
std::string json_string_at(const std::string& text, size_t& at) {
  // at must stand on the opening quote and is left just past the closing one, so a caller can go
  // on along the same text. Text that ends early gives what was read so far.
  std::string out;
  ++at; // the opening quote
  while (at < text.size() && text[at] != '"') {
    char c = text[at++];
    if (c == '\\' && at < text.size()) {
      const char e = text[at++];
      if (e == 'n')
        c = '\n';
      else if (e == 'u') {
        c = static_cast<char>(std::stoi(text.substr(at, 4), nullptr, 16));
        at += 4;
      } else
        c = e;
    }
    out += c;
  }
  ++at;
  return out;
}

// Reads the fields by position, not by name: offer, kind, old value, new value. A multiset keeps
// equal changes apart, so a change reported twice does not pass for one.
std::multiset<ChangeKey> parse_changes(const std::string& json) {
  std::multiset<ChangeKey> changes;
  size_t at = 0;
  while ((at = json.find("{\"offer_id\":", at)) != std::string::npos) {
    // {"offer_id": is 12 characters long, so at now stands on the value's opening quote, provided
    // no space follows the colon.
    at += 12;
    std::string values[4];
    for (int i = 0; i < 4; ++i) {
      // The previous value has been read past its closing quote, so a colon inside it cannot be
      // taken for the next field's.
      if (i > 0)
        at = json.find(':', at) + 1;
      values[i] = json_string_at(json, at);
    }
    changes.insert({values[0], values[1], values[2], values[3]});
  }
  return changes;
}

// ok is set only once every row was understood; on an early return the sets may be partly filled,
// so ok has to be looked at first. Rows not answered are kept out of rows, because the simulator
// has no such change to compare them with.
struct Report {
  bool ok = false;
  std::multiset<ChangeKey> rows; // kind by its name
  std::set<std::string> not_answered;
  std::set<std::string> packages;
};

Report read_report(const std::string& path) {
  Report report;
  Bytes bytes;
  if (!read_file(path, bytes) || bytes.rfind("\xEF\xBB\xBF", 0) != 0)
    return report;
  const test::CsvRows rows = test::parse_csv(std::string_view(bytes).substr(3));
  // The header must match column for column, since the rows below are read by index.
  if (rows.empty() || rows[0] != std::vector<std::string>{"宝贝ID", "标题", "变化", "原值", "现值",
                                                          "数据包", "地址"})
    return report;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() != 7)
      return report;
    // The report carries a label for the reader, the simulator a kind name; going through the kind
    // brings both to the same name so that the sets can be compared.
    const auto kind = watch_kind_of_label(rows[i][2]);
    if (!kind)
      return report;
    report.packages.insert(rows[i][5]);
    if (*kind == WatchKind::not_answered)
      report.not_answered.insert(rows[i][0]);
    else
      report.rows.insert({rows[i][0], std::string(watch_kind_name(*kind)), rows[i][3], rows[i][4]});
  }
  report.ok = true;
  return report;
}

// The market is started by each test with its own options, so start_market has to come first:
// market_ is null until then. The usual order is start_market, generate_all for the state at day
// 0, advance, then a watch whose report is compared with truth().
class CliWatchTest : public ::testing::Test {
protected:
  void start_market(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--shops", std::to_string(kShops), "--offers-per-shop",
                                     std::to_string(kOffersPerShop)};
    args.insert(args.end(), extra.begin(), extra.end());
    market_ = std::make_unique<test::MarketProcess>(args);
    ASSERT_TRUE(market_->running());
    ASSERT_TRUE(ensure_home_folder(home()));
    ASSERT_TRUE(
        save_endpoints(Endpoints::for_local_market(market_->port()), endpoints_file_path(home())));
  }

  std::string home() const { return dir_.file("home"); }
  // The folder out does not exist at first; generate_all makes it before the package is written
  // there.
  std::string package() const { return dir_.file("out/shops.csv"); }
  CliResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home()});
    return run_cli_process(std::move(args), dir_.path());
  }

  // Every generated offer of the simulator into one package, at day 0.
  void generate_all() {
    std::vector<ItemRow> rows;
    for (int s = 1; s <= kShops; ++s)
      for (int j = 1; j <= kOffersPerShop; ++j) {
        // Builds the ids the simulator uses: shop 2, offer 7 is 520102000007.
        const std::string id = std::to_string(520100000000LL + s * 1000000LL + j);
        rows.push_back(ItemRow{"宝贝" + id, "1.00",
                               market_->host_url("detail.localhost") + "/offer/" + id + ".html",
                               id});
      }
    ASSERT_TRUE(write_list_file(dir_.file("all.txt"), rows));
    std::filesystem::create_directories(dir_.file("out"));
    // This run fills the history that a watch compares with, so it must come before advance(),
    // while the offers are as on day 0.
    const CliResult r = cli({"generate", "--list", dir_.file("all.txt"), "--out", package()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
  }

  void advance(int days) {
    // Starts at 0 so that a request without an answer cannot pass for a success.
    int status = 0;
    test::loopback_request(market_->port(), "POST", "market.localhost",
                           "/_admin/advance?days=" + std::to_string(days), &status);
    ASSERT_EQ(status, 200);
  }

  std::multiset<ChangeKey> truth(int from, int to) {
    int status = 0;
    const std::string json = test::loopback_request(
        market_->port(), "GET", "market.localhost",
        "/_admin/changes?from=" + std::to_string(from) + "&to=" + std::to_string(to), &status);
    EXPECT_EQ(status, 200);
    return parse_changes(json);
  }

  // The offers of the package in the workspace's history.
  std::set<std::string> generated_offers() {
    // Reads the workspace file directly in the test's own process, after the command that wrote it
    // has ended.
    Workspace workspace;
    EXPECT_TRUE(workspace.open(workspace_file_path(home())));
    std::set<std::string> ids;
    for (const WatchTarget& t : workspace.watch_targets({}))
      ids.insert(t.offer_id);
    return ids;
  }

  test::TempDir dir_;
  std::unique_ptr<test::MarketProcess> market_;
};

TEST_F(CliWatchTest, AWeekLaterTheReportNamesExactlyWhatChangedAndAStoppedWatchGivesTheSame) {
  start_market({"--latency-ms", "5"});
  generate_all();
  // With no day passed nothing may be reported, which shows that the differences found later come
  // from advance() and not from the comparison itself.
  const CliResult unchanged = cli({"watch", "--report", dir_.file("day0.csv")});
  EXPECT_EQ(unchanged.code, kExitOk) << unchanged.err;
  EXPECT_NE(unchanged.out.find("检查了 200 个宝贝：未变化 200，有变化 0"), std::string::npos)
      << unchanged.out;

  advance(7);
  const std::multiset<ChangeKey> expected = truth(0, 7);
  // Makes sure the week brought enough changes; two empty sets would also be equal.
  ASSERT_GT(expected.size(), 20u);
  const CliResult watched =
      cli({"watch", "--package", package(), "--report", dir_.file("week.csv")});
  EXPECT_EQ(watched.code, kExitWatchChanged) << watched.err;
  const Report report = read_report(dir_.file("week.csv"));
  ASSERT_TRUE(report.ok);
  EXPECT_TRUE(report.not_answered.empty());
  // Equal multisets rule out a missing row, an extra one and a doubled one alike.
  EXPECT_EQ(report.rows, expected);
  EXPECT_EQ(report.packages, std::set<std::string>{package()});
  EXPECT_NE(watched.out.find("检查了 200 个宝贝"), std::string::npos) << watched.out;

  // Stopped with Ctrl-C part way: nothing written; run again: the same report.
  const std::string again = dir_.file("again.csv");
  // Sets the counters to zero so that offers_served below counts the stopped watch alone.
  ASSERT_TRUE(market_->reset_stats());
  {
    test::CliProcess stopped(
        test::cli_command({"--home", home(), "watch", "--all", "--report", again}), dir_.path());
    ASSERT_TRUE(stopped.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until 20 of the 200 offers were served, so that the signal arrives in the middle of
    // the work; the deadline keeps a watch that never starts from hanging the test.
    while (market_->stats().number("offers_served") < 20 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    stopped.send_signal(SIGINT);
    // The program ends with an exit code of its own. Had the signal killed it, wait() would give
    // 128 + SIGINT.
    EXPECT_EQ(stopped.wait(), kExitInterrupted) << stopped.err();
    EXPECT_NE(stopped.err().find("no report was written"), std::string::npos) << stopped.err();
  }
  EXPECT_LT(market_->stats().number("offers_served"), 200);
  EXPECT_FALSE(std::filesystem::exists(again));
  // The changes were already reported in week.csv and must come out again, so a watch may not move
  // the state it compares with. --all selects the same offers as --package did, since only one
  // package was generated.
  const CliResult rerun = cli({"watch", "--all", "--report", again});
  EXPECT_EQ(rerun.code, kExitWatchChanged) << rerun.err;
  Bytes first, second;
  ASSERT_TRUE(read_file(dir_.file("week.csv"), first));
  ASSERT_TRUE(read_file(again, second));
  // Compared byte for byte, so the report can hold nothing that differs from run to run, such as
  // the time.
  EXPECT_EQ(first, second);
}

// Faults: an offer whose answer never came is "not answered", and every other
// row is as the simulator says; nothing is called gone that is not.
TEST_F(CliWatchTest, FaultsGiveNotAnsweredRowsNeverAFalseGone) {
  // The faults also strike generate_all, so some offers may be missing from the history; the
  // expected rows are therefore limited to generated_offers().
  start_market({"--fault-rate", "0.1", "--fault-kinds", "reset,500,truncate"});
  generate_all();
  advance(7);
  ASSERT_TRUE(market_->reset_stats());
  const CliResult watched = cli({"watch", "--report", dir_.file("faults.csv")});
  EXPECT_EQ(watched.code, kExitWatchChanged) << watched.err;
  // Without a fault during the watch the test would prove nothing.
  EXPECT_GT(market_->stats().number("faults"), 0);
  const Report report = read_report(dir_.file("faults.csv"));
  ASSERT_TRUE(report.ok);
  const std::set<std::string> watched_ids = generated_offers();
  std::multiset<ChangeKey> expected;
  // An offer whose answer never came cannot show its change, so its changes are taken out of the
  // expectation; all others must be reported exactly.
  for (const ChangeKey& change : truth(0, 7))
    if (watched_ids.count(std::get<0>(change)) != 0 &&
        report.not_answered.count(std::get<0>(change)) == 0)
      expected.insert(change);
  EXPECT_EQ(report.rows, expected);
  for (const std::string& id : report.not_answered)
    EXPECT_EQ(watched_ids.count(id), 1u) << id;
}

// The call limit pauses the watch as it pauses a run; the report is then the
// simulator's changes, with no offer gone for having been refused.
TEST_F(CliWatchTest, TheCallLimitIsWaitedOutAndNeverMakesAnOfferGone) {
  // 200 offers against a limit of 40 make the watch run into it, which the count of rejections
  // below confirms.
  start_market({"--quota", "40", "--quota-window-ms", "1000"});
  generate_all();
  advance(7);
  ASSERT_TRUE(market_->reset_stats());
  const CliResult watched = cli({"watch", "--report", dir_.file("limited.csv")});
  EXPECT_EQ(watched.code, kExitWatchChanged) << watched.err;
  EXPECT_GT(market_->stats().number("quota_rejections"), 0);
  const Report report = read_report(dir_.file("limited.csv"));
  ASSERT_TRUE(report.ok);
  // Refused calls must be repeated until they are answered, not given up as not answered.
  EXPECT_TRUE(report.not_answered.empty());
  EXPECT_EQ(report.rows, truth(0, 7));
}

TEST_F(CliWatchTest, BadSelectionsAndAnEmptyHistoryAreRefusedWithOneLine) {
  start_market({});
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  // The first two cases are sound commands with nothing to work on and give kExitRefused; the
  // others are wrong in themselves. These give kExitBadInput although the history is empty too, so
  // the arguments are judged before the history.
  const std::vector<Case> cases = {
      {{"watch"}, kExitRefused, "no offer was generated yet"},
      {{"watch", "--package", "nothing.csv"}, kExitRefused, "no offer of the package"},
      {{"watch", "--since", "2024-13-01"}, kExitBadInput, "is no day"},
      {{"watch", "--since", "yesterday"}, kExitBadInput, "is no day"},
      {{"watch", "--all", "--package", "a.csv"}, kExitBadInput, "excludes"},
      {{"watch", "--report", ""}, kExitBadInput, "empty value"},
  };
  for (const Case& c : cases) {
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back() << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

} // namespace
} // namespace kestrani::cli
