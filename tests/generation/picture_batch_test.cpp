// A run whose workers keep their connections and fetch an item's pictures
// together gives what a one-at-a-time run gives over the same list: the same
// package, picture files and per-item log, and the same requests. A stop during
// a burst of picture transfers drops them all and writes nothing.
#include "generation/generation_runner.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/list_text.h"
#include "core/text.h"
#include "market_credentials.h"
#include "regex/regex_matcher.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "web/transfer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace kestrani {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const kPictureHosts[] = {"cbu.localhost", "img.taobao.localhost", "img.cn.localhost"};

// Everything a run leaves that a user sees, in a form two runs into different
// folders can be compared by: main picture names (which carry the time) and
// the output folder are replaced.
struct RunOutput {
  std::vector<std::string> package_lines;            // sorted
  std::vector<std::string> files;                    // sorted
  std::map<int, std::vector<std::string>> item_logs; // item number -> its lines
  std::map<std::string, long long> picture_requests; // host + target -> count
  long long requests = 0;                            // every request of the run
  long long connections = 0;                         // the connections they came on
};

std::string normalised(std::string text, const std::string& folder) {
  text = replace_all(text, folder, "<out>");
  RegexMatcher main_name;
  main_name.create("[0-9a-f]{32}", /*ignore_case=*/false);
  RegexMatcher worker;
  worker.create("线程：[0-9]", /*ignore_case=*/false);
  return worker.replace(main_name.replace(text, "<name>"), "线程：W");
}

class PictureBatches : public ::testing::Test {
protected:
  void start_market(std::vector<std::string> args) {
    args.insert(args.end(), {"--key-head", "0", "--secret-head", "0"});
    market = std::make_unique<test::MarketProcess>(args);
    ASSERT_TRUE(market->running());
    state.set_credentials(test::market_credentials(*market));
    ASSERT_FALSE(state.credentials().empty());
    state.subscribe_log([this](const std::string& line) {
      std::lock_guard lock(log_mutex);
      log.emplace_back(std::this_thread::get_id(), line);
    });
  }

  std::vector<ItemRow> rows_for(const std::vector<std::string>& ids) const {
    std::vector<ItemRow> rows;
    for (const std::string& id : ids)
      rows.push_back(
          ItemRow{.title = "t" + id,
                  .price = "1.00",
                  .address = market->host_url("detail.localhost") + "/offer/" + id + ".html",
                  .offer_id = id});
    return rows;
  }

  RunOutput run(const std::vector<ItemRow>& rows, bool one_at_a_time, const std::string& folder) {
    EXPECT_TRUE(market->reset_stats());
    {
      std::lock_guard lock(log_mutex);
      log.clear();
    }
    state.replace_rows(rows);
    const std::string package = folder + "/shop.csv";
    state.choose_save_path(package);
    GenerationSettings settings{market->host_port("gw.localhost"), home.path()};
    settings.one_at_a_time = one_at_a_time;
    {
      GenerationRunner runner(state, controls, messages, settings, clock);
      EXPECT_TRUE(runner.start_generation());
      EXPECT_TRUE(runner.wait_until_ended(300s));
    }
    RunOutput out;

    Bytes bytes;
    EXPECT_TRUE(read_file(package, bytes));
    const std::string text = normalised(gbk_to_utf8(bytes), folder);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos)
        end = text.size();
      out.package_lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    std::sort(out.package_lines.begin(), out.package_lines.end());

    const std::string pictures = folder + "/shop";
    for (const auto& entry : fs::recursive_directory_iterator(pictures)) {
      if (!entry.is_regular_file())
        continue;
      Bytes content;
      EXPECT_TRUE(read_file(entry.path().string(), content));
      const std::string relative = fs::relative(entry.path(), pictures).string();
      out.files.push_back(normalised(relative, folder) + " " + std::to_string(content.size()) +
                          " " + std::to_string(std::hash<std::string>{}(content)));
    }
    std::sort(out.files.begin(), out.files.end());

    // Each worker's lines, split at the first line of each of its items.
    std::lock_guard lock(log_mutex);
    std::map<std::thread::id, int> current;
    RegexMatcher item_start;
    item_start.create("开始下载 第：([0-9]+)/", /*ignore_case=*/false);
    for (const auto& [thread, line] : log) {
      if (item_start.execute(line) > 0)
        current[thread] = std::stoi(item_start.submatch(1, 1));
      if (line.find("正在写文件") != std::string::npos ||
          line.find("文件写") != std::string::npos ||
          line.find("失败宝贝列表") != std::string::npos)
        continue;
      if (current.count(thread))
        out.item_logs[current[thread]].push_back(normalised(line, folder));
    }

    const test::MarketStats stats = market->stats();
    EXPECT_TRUE(stats.valid());
    out.requests = stats.number("requests");
    out.connections = stats.number("client_connections");
    for (const char* host : kPictureHosts) {
      for (const auto& [target, count] : stats.targets(host))
        out.picture_requests[std::string(host) + target] = count;
    }
    return out;
  }

  test::TempDir home;
  std::unique_ptr<test::MarketProcess> market;
  AppState state;
  RunControls controls;
  test::RecordingMessageSink messages;
  test::FixedClock clock;
  std::mutex log_mutex;
  std::vector<std::pair<std::thread::id, std::string>> log;
};

struct Settings {
  int failure_mode;
  bool taobao_only;
};

TEST_F(PictureBatches, TheSameOutputAndRequestsAsOneAtATime) {
  start_market({"--shops", "1", "--offers-per-shop", "8"});
  // The offers of interest carry every kind of picture trouble: a flaky host, a
  // GBK path, an error page with status 200, missing pictures in img tags and
  // background attributes, a query with "&amp;", four formats.
  std::vector<std::string> ids;
  for (int k = 1; k <= 14; ++k) {
    char id[32];
    std::snprintf(id, sizeof id, "6000000000%02d", k);
    ids.push_back(id);
  }
  for (int k = 1; k <= 8; ++k) {
    char id[32];
    std::snprintf(id, sizeof id, "520101%06d", k);
    ids.push_back(id);
  }
  const std::vector<ItemRow> rows = rows_for(ids);

  const Settings table[] = {{1, false}, {2, false}, {3, false}, {3, true}};
  for (const Settings& s : table) {
    SCOPED_TRACE("failure mode " + std::to_string(s.failure_mode) +
                 (s.taobao_only ? ", Taobao space only" : ""));
    state.set_package_type(5);
    state.set_download_desc_pictures(true);
    state.set_taobao_space_only(s.taobao_only);
    state.set_desc_picture_failure_mode(s.failure_mode);
    test::TempDir one_dir;
    test::TempDir shipped_dir;
    const RunOutput one = run(rows, /*one_at_a_time=*/true, one_dir.path());
    const RunOutput shipped = run(rows, /*one_at_a_time=*/false, shipped_dir.path());

    ASSERT_GE(one.package_lines.size(), ids.size()) << "a row per item";
    EXPECT_EQ(shipped.package_lines, one.package_lines);
    EXPECT_FALSE(one.files.empty());
    EXPECT_EQ(shipped.files, one.files);
    ASSERT_EQ(one.item_logs.size(), ids.size());
    EXPECT_EQ(shipped.item_logs, one.item_logs);
    EXPECT_FALSE(one.picture_requests.empty());
    EXPECT_EQ(shipped.picture_requests, one.picture_requests);

    // One at a time connects for every request; as shipped, each of the five
    // workers keeps its connections from one request and item to the next, so
    // it never holds more than its limit of them over the whole run.
    EXPECT_EQ(shipped.requests, one.requests);
    EXPECT_EQ(one.connections, one.requests);
    EXPECT_GE(shipped.connections, 1);
    EXPECT_LE(shipped.connections, 5 * TransferSession::kMaxParallel);
    EXPECT_LT(shipped.connections * 2, one.connections);

    // Each picture once; twice only where a first answer failed (the flaky
    // host's 503, and in mode 3 the further attempt after a failure).
    for (const auto& [target, count] : shipped.picture_requests) {
      const bool may_repeat =
          target.find("flaky") != std::string::npos ||
          (s.failure_mode == 3 && (target.find("missing") != std::string::npos ||
                                   target.find("h=750") != std::string::npos));
      if (!may_repeat)
        EXPECT_EQ(count, 1) << target;
      else
        EXPECT_LE(count, 3) << target;
    }
  }
}

TEST_F(PictureBatches, AStopDuringABurstOfPicturesDropsThemAllAndWritesNothing) {
  // Every answer takes 3 s: the offer answer comes, then the item's thirteen
  // pictures are all asked for and held.
  start_market({"--shops", "1", "--offers-per-shop", "1", "--main-pictures", "5", "--desc-pictures",
                "8", "--latency-ms", "3000"});
  state.set_package_type(5);
  state.set_download_desc_pictures(true);
  state.set_desc_picture_failure_mode(3);
  test::TempDir out;
  state.replace_rows(rows_for({"520101000001"}));
  state.choose_save_path(out.file("shop.csv"));
  GenerationRunner runner(state, controls, messages,
                          GenerationSettings{market->host_port("gw.localhost"), home.path()},
                          clock);
  ASSERT_TRUE(market->reset_stats());
  ASSERT_TRUE(runner.start_generation());
  ASSERT_TRUE(
      test::wait_until([&] { return market->stats().number("picture_requests") == 13; }, 30s));

  runner.stop_generation();
  // The held answers would come 3 s after they were asked for.
  ASSERT_TRUE(runner.wait_until_ended(2s));
  EXPECT_EQ(market->stats().number("pictures_served"), 0);
  EXPECT_FALSE(fs::exists(out.file("shop.csv")));
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out.file("shop")))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0u);
}

} // namespace
} // namespace kestrani
