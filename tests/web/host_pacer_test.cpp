#include "web/host_pacer.h"

#include "web/local_server.h"
#include "web/retry.h"
#include "web/retry_after.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kestrani {
namespace {

using std::chrono::milliseconds;
using Clock = HostPacer::Clock;

TEST(HostPacer, TurnsOfOneHostAreAtLeastAGapApartAndHostsAreIndependent) {
  HostPacer pacer(4, 7);
  const Clock::time_point start{};
  std::vector<Clock::time_point> turns;
  for (int i = 0; i < 40; ++i)
    turns.push_back(pacer.reserve("a.localhost:1", start));
  for (size_t i = 1; i < turns.size(); ++i) {
    const auto gap = turns[i] - turns[i - 1];
    EXPECT_GE(gap, milliseconds(250) + milliseconds(2)) << i;  // 1/4 s and at least 1 %
    EXPECT_LE(gap, milliseconds(250) + milliseconds(21)) << i; // at most 8 %
  }
  // No more than 4 turns begin within any second.
  for (size_t i = 4; i < turns.size(); ++i)
    EXPECT_GE(turns[i] - turns[i - 4], std::chrono::seconds(1)) << i;
  // The jitter varies the gaps.
  std::vector<Clock::duration> gaps;
  for (size_t i = 1; i < turns.size(); ++i)
    gaps.push_back(turns[i] - turns[i - 1]);
  EXPECT_GT(std::set<Clock::duration>(gaps.begin(), gaps.end()).size(), 5u);

  // Another host has its own turns; a host idle for long starts at once.
  EXPECT_EQ(pacer.reserve("b.localhost:1", start), start);
  const Clock::time_point later = start + std::chrono::hours(1);
  EXPECT_EQ(pacer.reserve("a.localhost:1", later), later);
}

TEST(HostPacer, TheSameSeedGivesTheSameTurnsAndRateZeroNeverHoldsBack) {
  HostPacer first(8, 42), second(8, 42);
  const Clock::time_point start{};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(first.reserve("h", start), second.reserve("h", start));

  HostPacer open(0);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(open.reserve("h", start), start);
  open.set_rate(-3);
  EXPECT_EQ(open.rate(), 0);
  open.set_rate(2);
  EXPECT_EQ(open.reserve("h", start), start);
  EXPECT_GT(open.reserve("h", start), start + milliseconds(500));
}

TEST(RetryAfter, SecondsAndDatesAreRead) {
  // 1445412480 is Wed, 21 Oct 2015 07:28:00 GMT.
  constexpr std::time_t kNow = 1445412480;
  struct Case {
    const char* block;
    std::optional<long long> seconds;
  };
  const Case cases[] = {
      {"HTTP/1.1 429 Too Many\r\nRetry-After: 120\r\n", 120},
      {"HTTP/1.1 503 x\r\nretry-after:   7  \r\n", 7},
      {"HTTP/1.1 503 x\r\nRetry-After: Wed, 21 Oct 2015 07:28:30 GMT\r\n", 30},
      {"HTTP/1.1 503 x\r\nRetry-After: Wednesday, 21-Oct-15 07:29:00 GMT\r\n", 60},
      {"HTTP/1.1 503 x\r\nRetry-After: Wed Oct 21 07:28:05 2015\r\n", 5},
      {"HTTP/1.1 503 x\r\nRetry-After: Wed, 21 Oct 2015 07:00:00 GMT\r\n", 0}, // past
      {"HTTP/1.1 503 x\r\nRetry-After: soon\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nRetry-After: -5\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nRetry-After:\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\nX-Retry-After: 5\r\n", std::nullopt},
      {"HTTP/1.1 503 x\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto wait = parse_retry_after(c.block, kNow);
    ASSERT_EQ(wait.has_value(), c.seconds.has_value()) << c.block;
    if (wait) {
      EXPECT_EQ(wait->count(), *c.seconds) << c.block;
    }
  }
}

// Waits until done() holds, at most 10 s.
template <typename Done> bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WithRetries, ARetryAfterAnswerIsWaitedOutAndIsNoAttempt) {
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  test::LocalServer server([&](httplib::Server& s) {
    s.Get("/busy", [&](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      arrivals.push_back(Clock::now());
      if (arrivals.size() == 1) {
        response.status = 429;
        response.set_header("Retry-After", "1");
        response.set_content("slow down", "text/plain");
        return;
      }
      response.set_content("fine", "text/plain");
    });
  });
  RetryHooks hooks;
  // No fault retries at all: the 429 must not use one up.
  hooks.waits = {milliseconds(0), milliseconds(0)};
  int attempts = 0;
  const std::string address = server.address("127.0.0.1", "/busy");
  const FetchAttempt result = with_retries(
      [&] {
        ++attempts;
        return web_fetch_attempt(address);
      },
      hooks);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(std::string(result.body), "fine");
  EXPECT_EQ(attempts, 2);
  std::lock_guard lock(mutex);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_GE(arrivals[1] - arrivals[0], milliseconds(1000));
}

TEST(WithRetries, RetryAfterWaitsAreCutShortByAStopAndCanBeTurnedOff) {
  test::LocalServer server([&](httplib::Server& s) {
    s.Get("/busy", [](const httplib::Request&, httplib::Response& response) {
      response.status = 503;
      response.set_header("Retry-After", "600");
    });
  });
  const std::string address = server.address("127.0.0.1", "/busy");
  RetryHooks own;
  own.wait_out_retry_after = false;
  own.waits = {milliseconds(0), milliseconds(0)};
  int attempts = 0;
  FetchAttempt result = with_retries(
      [&] {
        ++attempts;
        return web_fetch_attempt(address);
      },
      own);
  EXPECT_EQ(result.status, 503); // an ordinary server error: three attempts
  EXPECT_EQ(attempts, 3);
  ASSERT_TRUE(result.retry_after.has_value());
  EXPECT_EQ(retry_after_wait(result), milliseconds(600'000));

  std::atomic<bool> cancel{false};
  RetryHooks hooks{&cancel, {}};
  std::atomic<int> made{0};
  std::thread stopper([&] {
    eventually([&] { return made.load() == 1; });
    cancel = true;
  });
  const auto started = Clock::now();
  result = with_retries(
      [&] {
        ++made;
        return web_fetch_attempt(address);
      },
      hooks);
  stopper.join();
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(made.load(), 1);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
}

TEST(FetchWithRetries, PacedRequestsNeverExceedTheRateOnTheServersClock) {
  constexpr int kRate = 5;
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  test::LocalServer server([&](httplib::Server& s) {
    s.Get("/page", [&](const httplib::Request&, httplib::Response& response) {
      {
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
      }
      response.set_content("ok", "text/plain");
    });
  });
  HostPacer pacer(kRate, 99);
  RetryHooks hooks;
  hooks.pacer = &pacer;
  const std::string address = server.address("127.0.0.1", "/page");
  std::vector<std::thread> workers;
  std::atomic<int> answered{0};
  for (int w = 0; w < 5; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 4; ++i)
        if (fetch_with_retries(address, hooks).status == 200)
          ++answered;
    });
  for (std::thread& worker : workers)
    worker.join();
  EXPECT_EQ(answered.load(), 20);
  std::lock_guard lock(mutex);
  ASSERT_EQ(arrivals.size(), 20u);
  std::sort(arrivals.begin(), arrivals.end());
  // Every window of one second from any arrival holds at most kRate arrivals.
  // The server sees a request some time after its turn: each comes on a new
  // connection, and under a sanitizer or a busy machine a connection's set-up
  // can take tens of milliseconds more for one request than for another. So a
  // window is measured with that much slack; a pacer that let more through
  // (at 5 a second, six requests in 850 ms) still fails.
  constexpr milliseconds kDeliverySlack{150};
  for (size_t i = 0; i + kRate < arrivals.size(); ++i)
    EXPECT_GE(arrivals[i + kRate] - arrivals[i], milliseconds(1000) - kDeliverySlack) << i;
  // And the pacing does not hold back more than it must: 20 requests at 5 a
  // second take a little under 4 s.
  EXPECT_LT(arrivals.back() - arrivals.front(), std::chrono::milliseconds(4500));
}

} // namespace
} // namespace kestrani
