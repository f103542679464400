// Downloads through a worker's session: connections kept open and reused,
// several transfers at once with their retries, and a stop that drops them all.
#include "web/download.h"
#include "web/retry.h"
#include "web/transfer_session.h"

#include "local_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

// What the server saw: requests per path and the client ports they came from
// (one port per connection).
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, int> requests;
  std::set<int> ports;
  std::set<std::string> accepts; // every Accept header sent
  int held = 0;                  // requests waiting in /hold
  bool released = false;         // lets every /hold request end

  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    ++requests[request.path];
    ports.insert(request.remote_port);
    accepts.insert(request.get_header_value("Accept"));
  }
  int count(const std::string& path) {
    std::lock_guard lock(mutex);
    return requests[path];
  }
  size_t connections() {
    std::lock_guard lock(mutex);
    return ports.size();
  }
};

class SessionDownloads : public ::testing::Test {
protected:
  SessionDownloads()
      : server_([this](httplib::Server& server) {
          server.set_keep_alive_max_count(1000);
          server.Get(R"(/p/(\d+))", [this](const httplib::Request& request, httplib::Response& r) {
            seen_.record(request);
            r.set_content("picture " + request.matches[1].str(), "image/jpeg");
          });
          server.Get("/flaky", [this](const httplib::Request& request, httplib::Response& r) {
            seen_.record(request);
            if (seen_.count("/flaky") % 2 == 1)
              r.status = 503;
            else
              r.set_content("flaky picture", "image/jpeg");
          });
          server.Get("/moved", [this](const httplib::Request& request, httplib::Response& r) {
            seen_.record(request);
            r.set_redirect("/p/7");
          });
          server.Get("/missing", [this](const httplib::Request& request, httplib::Response& r) {
            seen_.record(request);
            r.status = 404;
          });
          server.Get("/hold", [this](const httplib::Request& request, httplib::Response& r) {
            seen_.record(request);
            std::unique_lock lock(seen_.mutex);
            ++seen_.held;
            seen_.changed.notify_all();
            seen_.changed.wait_for(lock, 10s, [this] { return seen_.released; });
            r.set_content("late", "image/jpeg");
          });
        }) {}

  ~SessionDownloads() override {
    std::lock_guard lock(seen_.mutex);
    seen_.released = true;
    seen_.changed.notify_all();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  static RetryHooks quick_hooks(TransferSession* session, const std::atomic<bool>* cancel) {
    RetryHooks hooks{cancel, {}};
    hooks.waits = {1ms, 1ms};
    hooks.session = session;
    return hooks;
  }

  Seen seen_;
  test::LocalServer server_;
};

TEST_F(SessionDownloads, ConnectionsAreReusedFromOneBatchAndRequestToTheNext) {
  TransferSession session;
  ASSERT_NE(session.multi(), nullptr);
  const RetryHooks hooks = quick_hooks(&session, nullptr);
  int requests = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> urls;
    for (int i = 0; i < 4; ++i)
      urls.push_back(url("/p/" + std::to_string(round * 4 + i)));
    const std::vector<FetchAttempt> results = download_all(urls, hooks);
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(results[i].body, "picture " + std::to_string(round * 4 + i));
    requests += 4;
    // A single download and a page request between the batches use the same connections.
    EXPECT_EQ(download_with_retries(url("/p/99"), hooks).body, "picture 99");
    EXPECT_EQ(fetch_with_retries(url("/p/98"), hooks).body, "picture 98");
    requests += 2;
  }
  EXPECT_EQ(seen_.count("/p/99"), 3);
  // Four at once need four connections; nothing more was ever opened.
  EXPECT_LE(seen_.connections(), 4u) << requests << " requests";
}

TEST_F(SessionDownloads, KeptHandlesServeTheNextBatchWithItsOwnAddressesAndHeader) {
  TransferSession session;
  const RetryHooks hooks = quick_hooks(&session, nullptr);
  // The first batch leaves its handles after a redirect, a client error and a
  // plain answer; its header list is gone when the next batch starts.
  const std::vector<FetchAttempt> first =
      download_all({url("/moved"), url("/missing"), url("/p/1")}, hooks);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].body, "picture 7");
  EXPECT_EQ(first[1].status, 404);
  EXPECT_EQ(first[2].body, "picture 1");

  const std::vector<FetchAttempt> next =
      download_all({url("/p/2"), url("/p/3"), url("/p/4")}, hooks);
  ASSERT_EQ(next.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(next[i].status, 200);
    EXPECT_EQ(next[i].body, "picture " + std::to_string(i + 2));
  }
  EXPECT_EQ(seen_.count("/moved"), 1);
  EXPECT_EQ(seen_.count("/p/7"), 1);
  std::lock_guard lock(seen_.mutex);
  EXPECT_EQ(seen_.accepts, std::set<std::string>{"*/*"});
}

TEST_F(SessionDownloads, WithoutASessionEveryRequestHasAConnectionOfItsOwn) {
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(download_attempt(url("/p/" + std::to_string(i))).body,
              "picture " + std::to_string(i));
  EXPECT_EQ(seen_.connections(), 4u);
}

TEST_F(SessionDownloads, ResultsFollowTheAddressesAndEachIsRetriedOnItsOwn) {
  TransferSession session;
  struct Case {
    std::string path;
    bool complete;
    long status;
    std::string body;
    int requests;
  };
  const std::vector<Case> cases = {
      {"/p/1", true, 200, "picture 1", 1},
      {"/flaky", true, 200, "flaky picture", 2}, // a 503 is asked again
      {"/missing", true, 404, "", 1},            // a client error is final
      {"/p/2", true, 200, "picture 2", 1},
  };
  std::vector<std::string> urls;
  for (const Case& c : cases)
    urls.push_back(url(c.path));
  urls.push_back("http://127.0.0.1/bad\r\nline");
  const std::vector<FetchAttempt> results = download_all(urls, quick_hooks(&session, nullptr));
  ASSERT_EQ(results.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(results[i].complete, cases[i].complete);
    EXPECT_EQ(results[i].status, cases[i].status);
    EXPECT_EQ(results[i].body, cases[i].body);
    EXPECT_EQ(seen_.count(cases[i].path), cases[i].requests);
  }
  EXPECT_TRUE(results.back().refused);

  // One attempt only: the flaky picture's next request is its third, a 503.
  const std::vector<FetchAttempt> once =
      download_all({url("/flaky")}, quick_hooks(&session, nullptr), /*with_retries=*/false);
  EXPECT_EQ(once.at(0).status, 503);
  EXPECT_EQ(seen_.count("/flaky"), 3);
}

TEST_F(SessionDownloads, AStopDropsEveryTransferInFlight) {
  TransferSession session;
  std::atomic<bool> cancel{false};
  const std::vector<std::string> urls(6, url("/hold"));
  auto batch = std::async(std::launch::async,
                          [&] { return download_all(urls, quick_hooks(&session, &cancel)); });
  {
    std::unique_lock lock(seen_.mutex);
    ASSERT_TRUE(seen_.changed.wait_for(lock, 10s, [this] { return seen_.held == 6; }));
  }
  cancel = true;
  // The held answers come only when the server is released (or after 10 s).
  ASSERT_EQ(batch.wait_for(5s), std::future_status::ready);
  const std::vector<FetchAttempt> results = batch.get();
  ASSERT_EQ(results.size(), urls.size());
  for (const FetchAttempt& result : results) {
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.body.empty());
  }

  // The session goes on after the stop: the handles of the dropped transfers
  // serve the next batch, each with its own address and the picture request's
  // header only. The held answers are let go first, to free the server's threads.
  {
    std::lock_guard lock(seen_.mutex);
    seen_.released = true;
    seen_.changed.notify_all();
  }
  cancel = false;
  std::vector<std::string> next;
  for (int i = 0; i < 8; ++i)
    next.push_back(url("/p/" + std::to_string(i)));
  const std::vector<FetchAttempt> after = download_all(next, quick_hooks(&session, &cancel));
  ASSERT_EQ(after.size(), next.size());
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(after[i].body, "picture " + std::to_string(i));
  std::lock_guard lock(seen_.mutex);
  EXPECT_EQ(seen_.accepts, std::set<std::string>{"*/*"});
}

TEST_F(SessionDownloads, APausedRunStartsNothingNewUntilItGoesOn) {
  TransferSession session;
  std::atomic<bool> paused{true};
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  int gate_waits = 0;
  RetryHooks hooks = quick_hooks(&session, nullptr);
  hooks.paused = [&] { return paused.load(); };
  hooks.pass_gate = [&] {
    std::unique_lock lock(gate_mutex);
    ++gate_waits;
    gate_changed.notify_all();
    gate_changed.wait(lock, [&] { return !paused.load(); });
    return true;
  };
  auto batch = std::async(std::launch::async, [&] {
    return download_all({url("/p/1"), url("/p/2")}, hooks);
  });
  {
    std::unique_lock lock(gate_mutex);
    ASSERT_TRUE(gate_changed.wait_for(lock, 10s, [&] { return gate_waits > 0; }));
  }
  EXPECT_EQ(seen_.count("/p/1") + seen_.count("/p/2"), 0);
  {
    std::lock_guard lock(gate_mutex);
    paused = false;
    gate_changed.notify_all();
  }
  ASSERT_EQ(batch.wait_for(10s), std::future_status::ready);
  const std::vector<FetchAttempt> results = batch.get();
  EXPECT_EQ(results.at(0).body, "picture 1");
  EXPECT_EQ(results.at(1).body, "picture 2");
}

} // namespace
} // namespace kestrani
