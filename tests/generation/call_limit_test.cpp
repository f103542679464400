// A run against a gateway that refuses calls past each app key's limit: the
// run pauses itself until the limit's window lets calls through again, and no
// item fails for it.
#include "core/text.h"
#include "generation/generation_runner.h"
#include "generation/offer_request.h"
#include "recording_runner.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

int count_of(const std::string& text, std::string_view needle) {
  int n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos;
       pos = text.find(needle, pos + needle.size()))
    ++n;
  return n;
}

TEST(CallLimitText, NamesTheTimeTheRunGoesOn) {
  struct Case {
    LocalDateTime now;
    int wait_seconds;
    const char* text;
  };
  const Case cases[] = {
      {{2026, 5, 1, 9, 59, 58, 500}, 3, "接口调用已达上限，10:00:01 自动继续"},
      {{2026, 5, 1, 23, 59, 30, 0}, 60, "接口调用已达上限，00:00:30 自动继续"},
      {{2026, 5, 1, 0, 0, 0, 0}, 0, "接口调用已达上限，00:00:00 自动继续"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call_limit_notice(local_time_after(c.now, std::chrono::seconds(c.wait_seconds))),
              c.text);
}

TEST(CallLimit, ARunPastEveryCredentialsLimitPausesAndCompletesEveryItem) {
  constexpr int kShops = 4;
  constexpr int kOffersPerShop = 75;
  constexpr int kItems = kShops * kOffersPerShop;
  AppState state;
  auto market = test::start_market_with_credentials(
      {"--credentials", "3", "--shops", std::to_string(kShops), "--offers-per-shop",
       std::to_string(kOffersPerShop), "--main-pictures", "0", "--desc-pictures", "0", "--quota",
       "60", "--quota-window-ms", "3000"},
      state);
  ASSERT_NE(market, nullptr);
  ASSERT_EQ(state.credentials().size(), 3u);
  for (int shop = 0; shop < kShops; ++shop)
    for (int i = 0; i < kOffersPerShop; ++i) {
      const std::string id = std::to_string(520100000000LL + (shop + 1) * 1000000LL + i + 1);
      state.append_row("标题" + id, "", "http://detail.localhost/offer/" + id + ".html", id);
    }
  test::TempDir dir;
  test::TempDir home;
  state.set_package_type(5);
  state.choose_save_path(dir.file("limit.csv"));
  RunControls controls;
  std::vector<RunControlState> shown;
  std::mutex shown_mutex;
  const int subscription = controls.subscribe([&](const RunControlState& s) {
    std::lock_guard lock(shown_mutex);
    shown.push_back(s);
  });
  test::RecordingMessageSink messages;
  test::FixedClock clock;
  test::ReportLog reports;
  auto runner = test::recording_runner(state, controls, messages,
                                       test::market_gateway(*market, home.path()), clock, reports);

  ASSERT_TRUE(runner->start_generation());
  ASSERT_TRUE(runner->wait_until_ended(120s));
  controls.unsubscribe(subscription);

  EXPECT_EQ(reports.taken(), (std::vector<RunReport>{{kItems, kItems, 0}}));
  const std::string log = state.log_text();
  const int pauses = count_of(log, "接口调用已达上限，");
  // 300 calls at 180 a window: at least one pause, each named with its time
  // and each followed by its end.
  EXPECT_GE(pauses, 1);
  EXPECT_EQ(count_of(log, "  接口调用已达上限，"), pauses);
  EXPECT_EQ(count_of(log, "接口调用等待结束，自动继续"), pauses);
  EXPECT_FALSE(contains(log, "下载失败"));

  const test::MarketStats stats = market->stats();
  ASSERT_TRUE(stats.valid());
  // Every offer was served once; a refused call is asked again only after a
  // pause, by at most every worker once with each credential.
  EXPECT_EQ(stats.number("offers_served"), kItems);
  EXPECT_EQ(stats.host_count("gw.localhost"), kItems + stats.number("quota_rejections"));
  EXPECT_LE(stats.number("quota_rejections"), pauses * GenerationRun::kWorkerCount * 3);
  EXPECT_GT(stats.number("quota_rejections"), 0);

  // The pause button said "继续" with the notice while paused, and "暂停"
  // without one after. The controls are read before the list's lock: they
  // call their observers, which take that lock, under their own.
  const RunControlState after = controls.state();
  EXPECT_EQ(after.pause_caption, run_caption::kPause);
  EXPECT_TRUE(after.notice.empty());
  std::lock_guard lock(shown_mutex);
  int paused_states = 0;
  for (const RunControlState& s : shown) {
    if (!s.notice.empty()) {
      ++paused_states;
      EXPECT_EQ(s.pause_caption, run_caption::kResume);
      EXPECT_TRUE(s.notice.starts_with("接口调用已达上限，")) << s.notice;
    }
  }
  EXPECT_EQ(paused_states, pauses);
}

} // namespace
} // namespace kestrani
