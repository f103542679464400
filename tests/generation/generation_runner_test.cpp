#include "generation/generation_runner.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/list_text.h"
#include "core/text.h"
#include "recording_runner.h"
#include "support/csv_text.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/silent_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> split_lines(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t pos; (pos = text.find(end, start)) != std::string::npos; start = pos + end.size())
    lines.push_back(text.substr(start, pos - start));
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

int count_of(const std::string& text, std::string_view needle) {
  int n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos;
       pos = text.find(needle, pos + needle.size()))
    ++n;
  return n;
}

// The three header lines of the hand-written type-5 package.
Bytes golden_header() {
  Bytes golden;
  EXPECT_TRUE(read_file(test::fixture_path("generation/taobao_three_offers.csv"), golden));
  size_t end = 0;
  for (int line = 0; line < 3; ++line)
    end = golden.find("\r\n", end) + 2;
  return golden.substr(0, end);
}

// A gateway that takes connections and never answers on them.
using HeldGateway = test::SilentServer;

class GenerationEndToEnd : public ::testing::Test {
protected:
  void start_market(std::vector<std::string> args = {}) {
    market = test::start_market_with_credentials(std::move(args), state);
    ASSERT_NE(market, nullptr);
    state.set_package_type(5);
    state.choose_save_path(package_path);
    runner = test::recording_runner(state, controls, messages,
                                    test::market_gateway(*market, home.path()), clock, reports);
  }

  // A run whose every request is taken and never answered: for stopping
  // transfers in flight. The credential is never checked.
  void start_held_gateway() {
    held = std::make_unique<HeldGateway>();
    ASSERT_GT(held->port(), 0);
    state.set_credentials({{"1234567", "1234567890"}});
    state.set_package_type(5);
    state.choose_save_path(package_path);
    runner = test::recording_runner(
        state, controls, messages,
        GenerationSettings{"127.0.0.1:" + std::to_string(held->port()), home.path()}, clock,
        reports);
  }

  // A gateway address where nothing listens: every request is refused at once.
  void start_closed_gateway() {
    int port = 0;
    {
      HeldGateway probe; // takes a free port, which it gives back when it goes
      port = probe.port();
    }
    ASSERT_GT(port, 0);
    state.set_credentials({{"1234567", "1234567890"}});
    state.set_package_type(5);
    state.choose_save_path(package_path);
    runner = test::recording_runner(
        state, controls, messages,
        GenerationSettings{"127.0.0.1:" + std::to_string(port), home.path()}, clock, reports);
  }

  void add_offers(const std::vector<std::string>& ids) {
    for (const std::string& id : ids)
      state.append_row("列表标题" + id, "", "http://detail.localhost/offer/" + id + ".html", id);
  }

  std::vector<RunReport> taken_reports() { return reports.taken(); }

  // Starts a run and waits for its end.
  void run_to_end() {
    ASSERT_TRUE(runner->start_generation());
    ASSERT_TRUE(runner->wait_until_ended(60s));
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(controls.state().start_enabled, true);
  }

  Bytes package() const {
    Bytes bytes;
    EXPECT_TRUE(read_file(package_path, bytes)) << package_path;
    return bytes;
  }

  std::string log() const { return state.log_text(); }

  test::TempDir dir;
  test::TempDir home;
  std::string package_path = dir.file("shop.csv");
  std::unique_ptr<test::MarketProcess> market;
  std::unique_ptr<HeldGateway> held;
  AppState state;
  RunControls controls;
  test::RecordingMessageSink messages;
  test::FixedClock clock;
  test::ReportLog reports;
  std::unique_ptr<GenerationRunner> runner; // last: destroyed (and joined) first
};

TEST_F(GenerationEndToEnd, TaobaoPackageEqualsTheHandWrittenFile) {
  start_market();
  add_offers({"600000000005", "600000000006", "600000000007"});
  run_to_end();

  // Main pictures are named by the millisecond they were made in: each row's
  // picture column must name one picture file beside the package, and then
  // stands as the marker PICTURES of the hand-written file.
  std::vector<std::string> written_lines = split_lines(package(), "\r\n");
  ASSERT_EQ(written_lines.size(), 6u);
  for (size_t i = 3; i < written_lines.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> fields = test::parse_csv_line(gbk_to_utf8(written_lines[i]));
    ASSERT_EQ(fields.size(), 48u); // the title with a quote too
    const std::string& column = fields[28];
    ASSERT_EQ(column.size(), 32u + std::string(":1:0:|;").size()) << column;
    EXPECT_EQ(column.substr(32), ":1:0:|;");
    EXPECT_EQ(column.find_first_not_of("0123456789abcdef"), 32u);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(dir.file("shop/" + column.substr(0, 32) + ".tbi")));
    written_lines[i] = replace_all(written_lines[i], "\"" + column + "\"", "\"PICTURES\"");
  }

  Bytes golden;
  ASSERT_TRUE(read_file(test::fixture_path("generation/taobao_three_offers.csv"), golden));
  std::vector<std::string> golden_lines = split_lines(golden, "\r\n");
  ASSERT_EQ(golden_lines.size(), 6u);
  // Rows follow the order in which the items finished: the header as it is, the
  // rows as a set.
  EXPECT_TRUE(std::equal(golden_lines.begin(), golden_lines.begin() + 3, written_lines.begin()));
  std::sort(written_lines.begin() + 3, written_lines.end());
  std::sort(golden_lines.begin() + 3, golden_lines.end());
  EXPECT_EQ(written_lines, golden_lines);

  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{3, 3, 0}}));
  const std::string text = log();
  EXPECT_EQ(count_of(text, " 个宝贝 下载完成！\r\n"), 3);
  EXPECT_EQ(count_of(text, "正在写文件...\r\n"), 1);
  EXPECT_TRUE(contains(text, "成功： 3 失败：0 正在写文件...\r\n"));
  EXPECT_TRUE(contains(text, std::string(test::kFixedTimeText) + " 文件写成功！\r\n"));
  EXPECT_TRUE(contains(text, "  开始下载 第：1/3 个宝贝:列表标题"));
  EXPECT_EQ(market->stats().number("signature_failures"), 0);
}

TEST_F(GenerationEndToEnd, BusinessPackageHasTheHeaderBlockAndUtf16Rows) {
  start_market();
  state.set_package_type(4);
  add_offers({"600000000002"});
  run_to_end();

  Bytes header;
  ASSERT_TRUE(read_file(test::fixture_path("generation/business_header.bin"), header));
  const Bytes written = package();
  ASSERT_GT(written.size(), header.size() + 2);
  EXPECT_EQ(written.substr(0, header.size()), header);
  EXPECT_EQ(written.substr(written.size() - 2), std::string(2, '\0'));
  const std::string rows =
      utf16le_to_utf8(written.substr(header.size(), written.size() - header.size() - 2));
  const std::vector<std::string> lines = split_lines(rows, "\r\n");
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> fields = split_lines(lines[0], "\t");
  ASSERT_EQ(fields.size(), 25u);
  EXPECT_EQ(fields[0], "600000000002");
  EXPECT_EQ(fields[1], "\"纯棉碎花连衣裙 夏季新款\"");
  EXPECT_EQ(fields[16], "2,,59.00;10,,49.00;");
  EXPECT_TRUE(
      starts_with_nocase(fields[11], "\"[{\"\"specAttributes\"\":{\"\"3216\"\":\"\"红色\"\","));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{1, 1, 0}}));
}

TEST_F(GenerationEndToEnd, AThousandRowsStartAndOneMoreShowsTheLimit) {
  start_market();
  for (int i = 0; i < 1001; ++i)
    state.append_row("t", "", "", i % 3 == 0 ? "" : "600000000001");
  EXPECT_FALSE(runner->start_generation());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].first,
            "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！");
  EXPECT_EQ(messages.messages[0].second, "提示");
  EXPECT_EQ(state.row_count(), 1001u);                     // nothing removed
  EXPECT_FALSE(std::filesystem::exists(dir.file("shop"))); // no folder left behind
  EXPECT_EQ(log(), "");
  EXPECT_EQ(controls.state(), RunControlState{});

  state.delete_row(0);
  ASSERT_TRUE(runner->start_generation());
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(controls.state(), (RunControlState{false, true, true, "暂停"}));
  EXPECT_EQ(state.row_count(), 667u);
  EXPECT_TRUE(contains(log(), "  去除空ID宝贝【实际宝贝数量为667  个宝贝】\r\n"));
  runner->stop_generation();
  EXPECT_TRUE(runner->wait_until_ended(30s));
  EXPECT_TRUE(taken_reports().empty());
}

TEST_F(GenerationEndToEnd, EmptyIdRowsAreRemovedAndTheRestKeepTheirOrder) {
  start_market();
  state.append_row("a", "", "", "600000000001");
  state.append_row("b", "", "", "");
  state.append_row("c", "", "", "");
  state.append_row("d", "", "", "600000000003");
  state.append_row("e", "", "", "");
  run_to_end();
  EXPECT_EQ(state.row_count(), 2u);
  EXPECT_EQ(state.row_count_label(), "2");
  EXPECT_EQ(state.cell(0, kTitleColumn), "a");
  EXPECT_EQ(state.cell(1, kTitleColumn), "d");
  EXPECT_TRUE(starts_with_nocase(log(), std::string(test::kFixedTimeText) +
                                            "  去除空ID宝贝【实际宝贝数量为2  个宝贝】\r\n"));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{2, 2, 0}}));
}

// Keeps what a run tells, in memory.
class MemoryJournal final : public RunJournal {
public:
  void run_started(const RunStart& start) override {
    std::lock_guard lock(mutex_);
    start_ = start;
  }
  void item_finished(const FinishedItem& item) override {
    std::lock_guard lock(mutex_);
    items_.push_back(item);
  }
  void run_finished(const std::string& package, const RunReport& report) override {
    std::lock_guard lock(mutex_);
    finished_package_ = package;
    report_ = report;
  }
  RunStart start() const {
    std::lock_guard lock(mutex_);
    return start_;
  }
  std::vector<FinishedItem> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::string finished_package() const {
    std::lock_guard lock(mutex_);
    return finished_package_;
  }

private:
  mutable std::mutex mutex_;
  RunStart start_;
  std::vector<FinishedItem> items_;
  std::string finished_package_;
  RunReport report_;
};

// Main-picture names carry the time they were made; everything else of two
// packages made from the same answers is the same.
std::string without_picture_names(const Bytes& package) {
  std::string text = gbk_to_utf8(package);
  for (size_t at = text.find(":1:"); at != std::string::npos; at = text.find(":1:", at + 3)) {
    size_t start = at;
    while (start > 0 && std::isalnum(static_cast<unsigned char>(text[start - 1])))
      --start;
    text.replace(start, at - start, "<name>");
    at = start + 6;
  }
  return text;
}

TEST_F(GenerationEndToEnd, AJournalledRunTakenUpAgainFetchesOnlyTheRestAndWritesTheSamePackage) {
  start_market({"--main-pictures", "2", "--desc-pictures", "1"});
  state.set_download_desc_pictures(true);
  const std::vector<std::string> ids{"600000000005", "600000000001", "600000000004",
                                     "600000000002", "600000000006", "600000000003"};
  add_offers(ids);
  MemoryJournal journal;
  runner->set_journal(&journal);
  run_to_end();
  const Bytes whole = package();
  EXPECT_EQ(journal.start().items.size(), ids.size());
  EXPECT_EQ(journal.start().package, package_path);
  EXPECT_EQ(parse_run_settings(journal.start().settings).desc_pictures, true);
  EXPECT_EQ(journal.finished_package(), package_path);
  const std::vector<FinishedItem> told = journal.items();
  ASSERT_EQ(told.size(), ids.size());
  for (const FinishedItem& item : told) {
    EXPECT_TRUE(item.succeeded);
    EXPECT_EQ(item.item.offer_id, ids[static_cast<size_t>(item.item_number - 1)]);
    // The row is the package's own, and every picture file it names is there.
    EXPECT_NE(gbk_to_utf8(whole).find(item.package_row), std::string::npos);
    EXPECT_GE(item.picture_files.size(), 1u);
    EXPECT_TRUE(pictures_intact(item));
  }
  // Rows in list order, whichever worker finished first.
  std::vector<size_t> places;
  for (const std::string& id : ids)
    places.push_back(gbk_to_utf8(whole).find(id));
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));

  // As if the run had been cut short after three items: the other three are
  // fetched, the package is the same.
  ResumePoint resume{journal.start().items, {}};
  for (const FinishedItem& item : told)
    if (item.item_number % 2 == 1)
      resume.finished.push_back(item);
  // An item whose picture went missing is fetched again.
  std::filesystem::remove(resume.finished.back().picture_files.front());
  std::filesystem::remove(package_path);
  ASSERT_TRUE(market->reset_stats());
  state.delete_all(); // the list plays no part in a run taken up again
  ASSERT_TRUE(runner->start_generation(&resume));
  ASSERT_TRUE(runner->wait_until_ended(60s));
  EXPECT_NE(log().find("继续上次的生成【已完成 2/6 个宝贝】"), std::string::npos);
  EXPECT_EQ(market->stats().number("offers_served"), 4);
  EXPECT_EQ(without_picture_names(package()), without_picture_names(whole));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{6, 6, 0}, {6, 6, 0}}));
}

TEST_F(GenerationEndToEnd, SkipGeneratedLeavesThoseRowsOutWithOneLine) {
  start_market();
  add_offers({"600000000001", "600000000002", "600000000003"});
  runner->set_generated_before([](const std::string& id) { return id != "600000000002"; });
  run_to_end(); // the setting is off: all three
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{3, 3, 0}}));
  state.set_skip_generated(true);
  run_to_end();
  EXPECT_EQ(count_of(log(), "跳过已生成过的宝贝【2  个宝贝】"), 1);
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{3, 3, 0}, {1, 1, 0}}));
  EXPECT_EQ(state.row_count(), 3u); // the list keeps them
}

TEST_F(GenerationEndToEnd, AListWithoutIdsWritesTheHeaderOnly) {
  start_market();
  state.append_row("a", "", "", "");
  state.append_row("b", "", "", "");
  run_to_end();
  EXPECT_EQ(package(), golden_header());
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{0, 0, 0}}));
  EXPECT_TRUE(contains(log(), " 第：0/0 个宝贝 下载完成！成功： 0 失败：0 正在写文件...\r\n"));
  EXPECT_EQ(market->stats().host_count("gw.localhost"), 0);
}

TEST_F(GenerationEndToEnd, FewerItemsThanWorkersTheLastWorkerWritesWithItsOwnItem) {
  start_market();
  add_offers({"600000000001", "600000000003"});
  run_to_end();
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{2, 2, 0}}));
  // The finishing line names the finishing worker and its own last item (0
  // when it claimed none).
  const std::string text = log();
  const std::string marker = " 个宝贝 下载完成！成功： 2 失败：0 正在写文件...\r\n";
  ASSERT_EQ(count_of(text, marker), 1);
  const size_t end = text.find(marker);
  const size_t begin = text.rfind(" 线程：", end);
  const std::string head = text.substr(begin, end - begin); // " 线程：W 第：I/2"
  const int worker = head[std::string(" 线程：").size()] - '0';
  const std::string item = text_between(head, "第：", "/");
  ASSERT_GE(worker, 1);
  ASSERT_LE(worker, 5);
  const std::string started = "线程：" + std::to_string(worker) + "  开始下载 第：";
  const size_t last_start = text.rfind(started);
  const std::string expected_item =
      last_start == std::string::npos
          ? "0"
          : text_between(text.substr(last_start + started.size()), "", "/");
  EXPECT_EQ(item, expected_item);
}

TEST_F(GenerationEndToEnd, RingWithTheFirstTwoCredentialsBadRotatesForEveryItem) {
  start_market({"--credentials", "3", "--bad-credentials", "2"});
  add_offers({"600000000001", "600000000003", "600000000005"});
  run_to_end();
  // Each item: entry 1 (refused), entry 2 (refused), entry 3 (answers). Every
  // worker's next item starts at entry 1 again, as 3 wraps to 1.
  const test::MarketStats stats = market->stats();
  EXPECT_EQ(stats.api_calls(state.credentials()[0].app_key), 3);
  EXPECT_EQ(stats.api_calls(state.credentials()[1].app_key), 3);
  EXPECT_EQ(stats.api_calls(state.credentials()[2].app_key), 3);
  EXPECT_EQ(stats.host_count("gw.localhost"), 9);
  EXPECT_EQ(stats.number("unknown_keys"), 6);
  EXPECT_EQ(count_of(log(), "个宝贝下载失败！正在重试！\r\n"), 6);
  EXPECT_EQ(count_of(log(), "####################"), 0);
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{3, 3, 0}}));
}

TEST_F(GenerationEndToEnd, RingThatKeepsFailingGivesUpAndStartsTheNextItemAtEntryOne) {
  start_market({"--credentials", "3", "--bad-credentials", "3"});
  add_offers({"600000000001", "600000000003", "600000000005"});
  run_to_end();
  // Each item: entries 1, 2, 3, 1, then the give-up sets the worker back to entry 1.
  const test::MarketStats stats = market->stats();
  EXPECT_EQ(stats.api_calls(state.credentials()[0].app_key), 6);
  EXPECT_EQ(stats.api_calls(state.credentials()[1].app_key), 3);
  EXPECT_EQ(stats.api_calls(state.credentials()[2].app_key), 3);
  EXPECT_EQ(count_of(log(), "个宝贝下载失败！正在重试！\r\n"), 9);
  EXPECT_EQ(
      count_of(log(), "个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n"),
      3);
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{3, 0, 3}}));
  EXPECT_EQ(package(), golden_header());
}

std::vector<std::string> twelve_offers() {
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back("60000000000" + std::to_string(1 + i % 7));
  return ids;
}

TEST_F(GenerationEndToEnd, PauseStopsClaimsAndResumeFinishesTheRun) {
  start_market({"--latency-ms", "400"});
  add_offers(twelve_offers());
  ASSERT_TRUE(runner->start_generation());
  runner->toggle_pause();
  EXPECT_EQ(controls.state().pause_caption, "继续");
  auto run = runner->last_run();
  // Every worker ends the item it holds and then waits at the gate before its next claim.
  ASSERT_TRUE(test::wait_until([&] { return run->waiting_at_gate() == 5; }, 30s));
  const int claimed = run->claimed();
  EXPECT_LT(claimed, 12);
  EXPECT_LE(count_of(log(), " 个宝贝 下载完成！\r\n"), claimed);
  EXPECT_TRUE(taken_reports().empty());

  runner->toggle_pause();
  EXPECT_EQ(controls.state().pause_caption, "暂停");
  ASSERT_TRUE(runner->wait_until_ended(60s));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{12, 12, 0}}));
  EXPECT_EQ(split_lines(package(), "\r\n").size(), 3u + 12u);
}

TEST_F(GenerationEndToEnd, StopWhilePausedWritesNothingAndTheNextRunStartsUnpaused) {
  start_market({"--latency-ms", "400"});
  add_offers(twelve_offers());
  ASSERT_TRUE(runner->start_generation());
  runner->toggle_pause();
  auto first = runner->last_run();
  ASSERT_TRUE(test::wait_until([&] { return first->waiting_at_gate() == 5; }, 30s));
  runner->stop_generation();
  EXPECT_EQ(controls.state(), (RunControlState{true, false, false, "继续"}));
  ASSERT_TRUE(runner->wait_until_ended(30s));
  EXPECT_FALSE(std::filesystem::exists(package_path));
  EXPECT_TRUE(taken_reports().empty());
  EXPECT_EQ(count_of(log(), "正在写文件"), 0);
  EXPECT_LT(first->claimed(), 12);

  // The stop's line comes once the stopped run's last worker has left.
  ASSERT_EQ(count_of(log(), " 已停止生成数据包："), 1);
  EXPECT_TRUE(log().ends_with(stopped_run_line(first->items_done(), 12))) << log();

  // The next run starts with its gate open and the caption reading "暂停":
  // the first press pauses it.
  state.delete_all();
  add_offers({"600000000001", "600000000003"});
  ASSERT_TRUE(runner->start_generation());
  EXPECT_EQ(controls.state().pause_caption, "暂停");
  EXPECT_FALSE(runner->last_run()->paused());
  runner->toggle_pause();
  EXPECT_EQ(controls.state().pause_caption, "继续");
  EXPECT_TRUE(runner->last_run()->paused());
  runner->toggle_pause();
  EXPECT_FALSE(runner->last_run()->paused());
  ASSERT_TRUE(runner->wait_until_ended(60s));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{2, 2, 0}}));
  EXPECT_EQ(first->finished_workers(), 0); // the stopped run never counted a finish
}

TEST_F(GenerationEndToEnd, StopAbortsTransfersInFlight) {
  start_held_gateway();
  add_offers(twelve_offers());
  ASSERT_TRUE(runner->start_generation());
  ASSERT_TRUE(test::wait_until([&] { return held->take_connections() == 5; }, 30s));
  runner->stop_generation();
  EXPECT_EQ(controls.state(), (RunControlState{true, false, false, "暂停"}));
  // The gateway never answers; the transfers end only because they are aborted.
  ASSERT_TRUE(runner->wait_until_ended(10s));
  EXPECT_EQ(runner->last_run()->claimed(), 5);
  EXPECT_EQ(held->take_connections(), 5);
  EXPECT_FALSE(std::filesystem::exists(package_path));
  EXPECT_EQ(runner->last_run()->package_destination(), GenerationRun::PackageDestination::None);
  EXPECT_TRUE(taken_reports().empty());
  EXPECT_EQ(count_of(log(), "下载失败"), 0); // an aborted request is no error answer
  // The log ends on the stop, not on an item that seems to go on.
  EXPECT_TRUE(log().ends_with(stopped_run_line(0, 12))) << log();
}

TEST_F(GenerationEndToEnd, TwoRunsInARowStartFromZero) {
  start_market();
  add_offers({"600000000001", "600000000003"});
  run_to_end();
  auto first = runner->last_run();
  state.delete_all();
  add_offers({"600000000005", "600000000006", "600000000007"});
  run_to_end();
  auto second = runner->last_run();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->claimed(), 3);
  EXPECT_EQ(second->succeeded(), 3);
  EXPECT_EQ(second->items_done(), 3);
  EXPECT_EQ(second->package_destination(), GenerationRun::PackageDestination::SavePath);
  EXPECT_EQ(second->package_path(), package_path);
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{2, 2, 0}, {3, 3, 0}}));
  const std::vector<std::string> lines = split_lines(package(), "\r\n");
  ASSERT_EQ(lines.size(), 3u + 3u); // the second file holds the second run's rows only
  for (size_t i = 3; i < lines.size(); ++i)
    EXPECT_FALSE(contains(lines[i], "600000000001") || contains(lines[i], "600000000003"));
}

TEST_F(GenerationEndToEnd, UnwritablePackageGoesToTheHomeFolderAndIsLogged) {
  start_market({"--latency-ms", "300"}); // the item outlasts the pause below
  package_path = dir.file("later-gone/shop.csv");
  state.set_save_path(package_path);
  add_offers({"600000000001"});
  ASSERT_TRUE(runner->start_generation());
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("later-gone"))); // made at the start
  // Held at the gate, the run loses its folder to a plain file: the write at
  // the end fails.
  runner->toggle_pause();
  auto run = runner->last_run();
  // Every worker either waits at the gate or found no item left: none is busy.
  ASSERT_TRUE(
      test::wait_until([&] { return run->waiting_at_gate() + run->finished_workers() == 5; }, 30s));
  std::filesystem::remove_all(dir.file("later-gone"));
  ASSERT_TRUE(write_file_atomically(dir.file("later-gone"), "in the way"));
  runner->toggle_pause();
  ASSERT_TRUE(runner->wait_until_ended(60s));
  const std::string text = log();
  EXPECT_FALSE(contains(text, " 文件写成功！"));
  EXPECT_TRUE(contains(text, " 文件写失败：" + package_path));
  const std::string saved = text_between(text, " 数据包已另存到：", "\r\n");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.rfind(home.path() + "/", 0), 0u) << saved;
  Bytes fallback;
  ASSERT_TRUE(read_file(saved, fallback));
  const std::vector<std::string> lines = split_lines(fallback, "\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(contains(lines[3], "600000000001"));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{1, 1, 0}})); // the report still comes
  EXPECT_EQ(runner->last_run()->package_destination(), GenerationRun::PackageDestination::Fallback);
  EXPECT_EQ(runner->last_run()->package_path(), saved);
}

TEST_F(GenerationEndToEnd, StartChecksTheListAndTheSavePathFirst) {
  start_market();
  EXPECT_FALSE(runner->start_generation()); // empty list: nothing at all
  EXPECT_TRUE(messages.messages.empty());
  add_offers({"600000000001"});
  state.set_save_path("");
  EXPECT_FALSE(runner->start_generation());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].first, "请检查保存的文件名是否正确！");
  EXPECT_EQ(messages.messages[0].second, "提示");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(controls.state(), RunControlState{});
}

TEST_F(GenerationEndToEnd, StartAfterAFinishedRunWithAnEmptyListJoinsTheEndedWorkers) {
  start_market();
  add_offers({"600000000001", "600000000003"});
  run_to_end();
  // The finished run's workers are still to be joined: returning with them in
  // hand used to end the program.
  state.delete_all();
  EXPECT_FALSE(runner->start_generation());
  EXPECT_FALSE(runner->running());
  add_offers({"600000000005"});
  run_to_end();
  state.delete_all();
  EXPECT_FALSE(runner->start_generation());
  add_offers({"600000000006"});
  run_to_end();
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{2, 2, 0}, {1, 1, 0}, {1, 1, 0}}));
}

TEST_F(GenerationEndToEnd, ClosedGatewayFailsEveryItemByNameAndWritesTheFailedList) {
  start_closed_gateway();
  add_offers({"600000000001", "600000000002", "600000000003"});
  state.append_row("不在列表的宝贝", "12.50", "http://detail.localhost/offer/x.html",
                   "600000000009");
  const std::vector<ItemRow> rows = state.rows();
  run_to_end();

  const std::string text = log();
  // Not a line of an item that was read or finished.
  EXPECT_EQ(count_of(text, "获取成功"), 0);
  EXPECT_EQ(count_of(text, "个宝贝 下载完成！\r\n"), 0);
  for (const ItemRow& row : rows)
    EXPECT_EQ(count_of(text, " 个宝贝 下载失败！接口无应答 宝贝ID：" + row.offer_id + "\r\n"), 1)
        << row.offer_id;
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{4, 0, 4}}));
  EXPECT_EQ(split_lines(package(), "\r\n").size(), 3u); // the header only

  // The failed rows, in list order, ready to be run again.
  const std::string failed_path = dir.file("shop-failed.txt");
  EXPECT_EQ(runner->last_run()->failed_list_path(), failed_path);
  EXPECT_EQ(count_of(text, " 失败宝贝列表已写入：" + failed_path + "（4 个宝贝）\r\n"), 1);
  std::vector<ItemRow> failed;
  ASSERT_TRUE(read_list_file(failed_path, failed));
  EXPECT_EQ(format_list_file(failed), format_list_file(rows));
}

TEST_F(GenerationEndToEnd, ItemsWithoutARowGoToTheFailedListAndAFullRunWritesNone) {
  start_market();
  // 600000000404 is unknown to the gateway: its error answer gives no title.
  add_offers({"600000000001", "600000000404", "600000000003"});
  const std::vector<ItemRow> rows = state.rows();
  run_to_end();
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{3, 2, 1}}));
  std::vector<ItemRow> failed;
  ASSERT_TRUE(read_list_file(dir.file("shop-failed.txt"), failed));
  EXPECT_EQ(format_list_file(failed), format_list_file({rows[1]}));

  package_path = dir.file("again.csv");
  state.choose_save_path(package_path);
  state.delete_all();
  add_offers({"600000000005"});
  run_to_end();
  EXPECT_EQ(runner->last_run()->failed_list_path(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("again-failed.txt")));
}

TEST_F(GenerationEndToEnd, APackagePathThatCannotBeWrittenRefusesTheRun) {
  start_market();
  ASSERT_TRUE(write_file_atomically(dir.file("blocked"), "in the way"));
  std::filesystem::create_directories(dir.file("folder.csv"));
  const struct {
    std::string path; // the save path; the picture folder stays dir/shop
  } cases[] = {{dir.file("blocked/deeper/shop.csv")}, {dir.file("folder.csv")}};
  add_offers({"600000000001"});
  for (const auto& c : cases) {
    messages.messages.clear();
    state.set_save_path(c.path);
    EXPECT_FALSE(runner->start_generation()) << c.path;
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].first.starts_with("数据包文件无法写入：" + c.path))
        << messages.messages[0].first;
    EXPECT_EQ(messages.messages[0].second, "提示");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(controls.state(), RunControlState{});
    EXPECT_EQ(runner->last_run(), nullptr);
  }
  // A missing folder is made, as the picture folder is.
  package_path = dir.file("new/folders/shop.csv");
  state.set_save_path(package_path);
  run_to_end();
  EXPECT_TRUE(std::filesystem::is_regular_file(package_path));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{1, 1, 0}}));
}

TEST_F(GenerationEndToEnd, ARunWithoutFailuresRemovesTheStaleFailedList) {
  start_market();
  add_offers({"600000000001", "600000000404"});
  run_to_end();
  const std::string failed_path = dir.file("shop-failed.txt");
  ASSERT_TRUE(std::filesystem::exists(failed_path));
  // The same package again, every item good this time: the old list goes.
  state.delete_all();
  add_offers({"600000000003"});
  run_to_end();
  EXPECT_FALSE(std::filesystem::exists(failed_path));
  EXPECT_EQ(count_of(log(), " 已删除上次的失败宝贝列表：" + failed_path + "\r\n"), 1);
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{2, 1, 1}, {1, 1, 0}}));
}

TEST_F(GenerationEndToEnd, APictureFolderThatCannotBeMadeRefusesTheRun) {
  start_market();
  // A plain file stands where the picture folder belongs.
  ASSERT_TRUE(write_file_atomically(dir.file("shop"), "in the way"));
  add_offers({"600000000001"});
  state.append_row("无ID", "", "", "");
  EXPECT_FALSE(runner->start_generation());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(
      messages.messages[0].first.starts_with("图片文件夹无法创建或写入：" + dir.file("shop")))
      << messages.messages[0].first;
  EXPECT_EQ(messages.messages[0].second, "提示");
  // Nothing changed and nothing was asked.
  EXPECT_EQ(state.row_count(), 2u);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(controls.state(), RunControlState{});
  EXPECT_EQ(market->stats().host_count("gw.localhost"), 0);
  EXPECT_EQ(runner->last_run(), nullptr);
}

TEST_F(GenerationEndToEnd, DestroyingTheRunnerStopsAndJoinsItsWorkers) {
  start_held_gateway();
  add_offers(twelve_offers());
  ASSERT_TRUE(runner->start_generation());
  ASSERT_TRUE(test::wait_until([&] { return held->take_connections() == 5; }, 30s));
  runner.reset(); // returns only once every worker has ended
  EXPECT_EQ(held->take_connections(), 5);
  EXPECT_EQ(count_of(log(), "下载完成"), 0);
  EXPECT_FALSE(std::filesystem::exists(package_path));
  EXPECT_TRUE(taken_reports().empty());
}

} // namespace
} // namespace kestrani

namespace kestrani {
namespace {

TEST_F(GenerationEndToEnd, ObserversMayAskTheRunnerAtEveryChangeOfTheRun) {
  start_held_gateway();
  add_offers(twelve_offers());
  state.append_row("无ID", "", "http://x/none", ""); // removed at the start: a list change
  std::atomic<int> asked{0};
  auto ask = [this, &asked] {
    (void)runner->running();
    (void)runner->last_run();
    ++asked;
  };
  const int list_id = state.subscribe_list([&](const ItemListChange&) { ask(); });
  const int log_id = state.subscribe_log([&](const std::string&) { ask(); });
  const int controls_id = controls.subscribe([&](const RunControlState&) { ask(); });

  ASSERT_TRUE(runner->start_generation());
  EXPECT_TRUE(runner->running());
  runner->toggle_pause();
  runner->toggle_pause();
  runner->stop_generation();
  ASSERT_TRUE(runner->wait_until_ended(30s));
  EXPECT_EQ(controls.state(), (RunControlState{true, false, false, "暂停"}));
  // The removed row, the start's log line and four button changes at least.
  EXPECT_GE(asked.load(), 6);
  state.unsubscribe(list_id);
  state.unsubscribe(log_id);
  controls.unsubscribe(controls_id);
}

TEST_F(GenerationEndToEnd, ARunKeepsTheRowsItStartedWithWhileTheListChanges) {
  start_market({"--latency-ms", "200"});
  const std::vector<std::string> ids = twelve_offers();
  add_offers(ids);
  ASSERT_TRUE(runner->start_generation());
  // The user empties the list and imports another one while the run goes on.
  state.delete_all();
  add_offers({"600000000002"});
  ASSERT_TRUE(runner->wait_until_ended(60s));
  EXPECT_EQ(taken_reports(), (std::vector<RunReport>{{12, 12, 0}}));
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(count_of(log(), "个宝贝:列表标题" + ids[i] + "\r\n"),
              static_cast<int>(std::count(ids.begin(), ids.end(), ids[i])))
        << ids[i];
  EXPECT_EQ(split_lines(package(), "\r\n").size(), 3u + 12u);
}

} // namespace
} // namespace kestrani
