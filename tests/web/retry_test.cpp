#include "web/retry.h"

#include "support/temp_dir.h"
#include "web/download.h"
#include "web/raw_http_server.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string_view>
#include <vector>

namespace kestrani {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;

// Retries without the real waits, for tables of many cases.
RetryHooks quick(const std::atomic<bool>* cancel = nullptr, std::function<bool()> pass_gate = {}) {
  RetryHooks hooks{cancel, std::move(pass_gate)};
  hooks.waits = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
  return hooks;
}

FetchAttempt attempt(bool complete, long status) {
  FetchAttempt a;
  a.complete = complete;
  a.status = status;
  return a;
}

TEST(IsTransientFailure, NoAnswerAndServerErrorsAreWorthAskingAgain) {
  struct Case {
    FetchAttempt attempt;
    bool transient;
  };
  const Case cases[] = {
      {attempt(false, 0), true},   // no connection, reset, cut-off body, stall
      {attempt(true, 500), true},  // server error
      {attempt(true, 503), true},  // unavailable
      {attempt(true, 200), false}, // an answer
      {attempt(true, 204), false}, // an empty answer is still one
      {attempt(true, 404), false}, // client errors are final
      {attempt(true, 429), false}, // the API's quota answer is an error answer
      {refused_attempt(), false},  // nothing can be sent
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_transient_failure(c.attempt), c.transient)
        << c.attempt.complete << " " << c.attempt.status;
}

TEST(WithRetries, AsksAtMostThreeTimesAndStopsAtTheFirstFinalAnswer) {
  struct Case {
    std::vector<FetchAttempt> answers;
    int attempts;
    long final_status;
  };
  const Case cases[] = {
      {{attempt(true, 200)}, 1, 200},
      {{attempt(true, 404)}, 1, 404},
      {{attempt(false, 0), attempt(true, 200)}, 2, 200},
      {{attempt(true, 500), attempt(false, 0), attempt(true, 200)}, 3, 200},
      {{attempt(true, 500), attempt(true, 502), attempt(true, 503), attempt(true, 200)}, 3, 503},
      {{attempt(true, 500), attempt(true, 404), attempt(true, 200)}, 2, 404},
  };
  for (const Case& c : cases) {
    int made = 0;
    const FetchAttempt result =
        with_retries([&] { return c.answers[static_cast<size_t>(made++)]; }, quick());
    EXPECT_EQ(made, c.attempts);
    EXPECT_EQ(result.status, c.final_status);
  }
}

TEST(WithRetries, AStopOrAClosedGateEndsTheRetries) {
  std::atomic<bool> cancel{false};
  int made = 0;
  // Stopped during the first attempt: no second one, and the result is no answer.
  FetchAttempt result = with_retries(
      [&] {
        ++made;
        cancel = true;
        return attempt(true, 500);
      },
      quick(&cancel));
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(result.complete);

  // A gate that reports a stop is asked before the retry, which then is not made.
  made = 0;
  int gate_calls = 0;
  result = with_retries(
      [&] {
        ++made;
        return attempt(false, 0);
      },
      quick(nullptr, [&] {
        ++gate_calls;
        return false;
      }));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(gate_calls, 1);
  EXPECT_FALSE(result.complete);
}

TEST(WithRetries, AStopCutsTheWaitBetweenAttemptsShort) {
  std::atomic<bool> cancel{false};
  std::atomic<int> made{0};
  auto call = std::async(std::launch::async, [&] {
    return with_retries(
        [&] {
          ++made;
          return attempt(false, 0);
        },
        RetryHooks{&cancel, {}});
  });
  ASSERT_TRUE(test::wait_until([&] { return made.load() == 1; }));
  cancel = true;
  // The 0.5 s and 2 s waits are cut; a hang would show here as a time-out.
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(call.get().complete);
  EXPECT_LE(made.load(), 2);
}

// A server that answers 503, cuts a body short or resets before it answers well.
class FlakyServer {
public:
  explicit FlakyServer(std::vector<std::string> replies)
      : replies_(std::move(replies)), server_([this](const RawRequest&) -> RawReply {
          std::lock_guard lock(mutex_);
          const size_t n = served_++;
          return {n < replies_.size() ? replies_[n] : replies_.back(), false, false};
        }) {}

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  size_t requests() const { return server_.requests().size(); }

private:
  std::mutex mutex_;
  size_t served_ = 0;
  std::vector<std::string> replies_;
  RawHttpServer server_;
};

const std::string kGood = RawHttpServer::response("HTTP/1.1 200 OK", "", "picture");
const std::string kBusy = RawHttpServer::response("HTTP/1.1 503 Service Unavailable", "", "busy");
const std::string kMissing = RawHttpServer::response("HTTP/1.1 404 Not Found", "", "gone");
// Announces more than it sends, then the connection closes.
const std::string kCut = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\npart";

TEST(FetchWithRetries, PagesAndPicturesAreAskedAgainAfterFailuresThatMayPass) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    size_t requests;
    bool complete;
    long status;
    std::string body;
  };
  const Case cases[] = {
      {"good at once", {kGood}, 1, true, 200, "picture"},
      {"busy, then good", {kBusy, kGood}, 2, true, 200, "picture"},
      {"cut short twice, then good", {kCut, kCut, kGood}, 3, true, 200, "picture"},
      {"busy every time", {kBusy}, 3, true, 503, "busy"},
      {"cut short every time", {kCut}, 3, false, 0, ""},
      {"missing is final", {kMissing, kGood}, 1, true, 404, "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool picture : {false, true}) {
      FlakyServer server(c.replies);
      const FetchAttempt result = picture ? download_with_retries(server.url("/a.jpg"), quick())
                                          : fetch_with_retries(server.url("/a.htm"), quick());
      EXPECT_EQ(server.requests(), c.requests) << picture;
      EXPECT_EQ(result.complete, c.complete) << picture;
      EXPECT_EQ(result.status, c.status) << picture;
      EXPECT_EQ(result.body, c.body) << picture;
    }
  }
}

TEST(FetchWithRetries, AnAddressThatCannotBeSentIsNotAskedAgain) {
  for (const char* url : {"", "请输入宝贝地址", "ftp://127.0.0.1/x", "http://127.0.0.1/a\r\nb"})
    EXPECT_TRUE(fetch_with_retries(url, RetryHooks{}).refused) << url;
  for (const char* url : {"", "http://127.0.0.1/a\r\nb"})
    EXPECT_TRUE(download_with_retries(url, RetryHooks{}).refused) << url;
  // Nothing listens: that is no answer, and it is asked again.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/a";
  EXPECT_FALSE(fetch_with_retries(closed, quick()).refused);
}

} // namespace
} // namespace kestrani
