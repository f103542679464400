/*
 * Runs web_fetch_com against RawHttpServer instances inside the test process and compares what
 * they received, byte for byte, with what the caller asked for. A handler turns each RawRequest
 * into a RawReply, whose text is the raw answer and whose two flags make the server go quiet or
 * trickle bytes afterwards. The recorded requests show the sending side, while the returned bytes
 * and the caller's cookie string show the receiving side. Failures of every kind tried here come
 * back as empty bytes, so the timing tests tell the limits apart by measuring elapsed time.
 */
#include "web/web_fetch_com.h"

#include "support/temp_dir.h"
#include "web/raw_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace kestrani {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;
using Clock = std::chrono::steady_clock;

// Heads are compared as whole strings, so a changed blank or a different order of types in this
// line fails the header test.
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

std::string address(const RawHttpServer& server, const std::string& path) {
  return "http://config.localhost:" + std::to_string(server.port()) + path;
}

// The fixed cookie lets the cookie tests use this reply too; the header tests ignore it.
RawReply config_reply(const RawRequest&) {
  return {
      RawHttpServer::response("HTTP/1.1 200 OK", "Set-Cookie: sid=xyz; path=/\r\n", "<config/>"),
      false, false};
}

// With no referer option the line carries the fetched address itself. The Content-Type line is
// sent even without a body, while Cookie and Content-Length appear only in the case that supplies
// cookies and post data; k=v gives a length of 3.
TEST(WebFetchComTest, SendsItsHeaderSetInOrder) {
  RawHttpServer server(config_reply);
  const std::string url = address(server, "/cfg/app.xml");
  const std::string host = "Host: config.localhost:" + std::to_string(server.port()) + "\r\n";
  struct Case {
    const char* name;
    ComFetchOptions options;
    std::string expected_head;
    std::string expected_body;
  };
  const Case cases[] = {
      {"address only",
       {},
       "GET /cfg/app.xml HTTP/1.1\r\n" + host + "Referrer: " + url + "\r\n" + kAccept +
           "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n",
       ""},
      {"post with cookies and referer",
       {.method = "POST", .post_data = "k=v", .cookies = "a=1", .referer = "http://r.localhost/"},
       "POST /cfg/app.xml HTTP/1.1\r\n" + host + "Referrer: http://r.localhost/\r\n" + kAccept +
           "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Cookie: a=1\r\nContent-Length: 3\r\n",
       "k=v"},
      {"other method, unchanged",
       {.method = "DELETE"},
       "DELETE /cfg/app.xml HTTP/1.1\r\n" + host + "Referrer: " + url + "\r\n" + kAccept +
           "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n",
       ""},
  };
  for (const Case& c : cases) {
    // One server serves all cases, so its request list keeps growing. Comparing with the count
    // before the call proves that this call sent exactly one request and that back() belongs to
    // it.
    const size_t before = server.requests().size();
    EXPECT_EQ(web_fetch_com(url, c.options), "<config/>") << c.name;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), before + 1) << c.name;
    EXPECT_EQ(seen.back().head, c.expected_head) << c.name;
    EXPECT_EQ(seen.back().body, c.expected_body) << c.name;
  }
}

// Returned cookies are added behind the caller's text with "; " between them. The separator is
// left out when the text was empty, so no leading "; " appears.
TEST(WebFetchComTest, AppendsReturnedCookiesToTheCallersText) {
  RawHttpServer server(config_reply);
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"old=1", "old=1; sid=xyz"},
      {"", "sid=xyz"},
  };
  for (const Case& c : cases) {
    std::string cookies = c.before;
    EXPECT_EQ(web_fetch_com(address(server, "/"), {.returned_cookies = &cookies}), "<config/>");
    EXPECT_EQ(cookies, c.after);
  }
}

// A cookie set to an empty value counts as nothing to append, so neither gone= nor a dangling
// separator may end up behind old=1.
TEST(WebFetchComTest, NothingToAppendLeavesTheTextAlone) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.1 200 OK", "Set-Cookie: gone=; path=/\r\n", "x"), false,
            false};
  });
  std::string cookies = "old=1";
  EXPECT_EQ(web_fetch_com(address(server, "/"), {.returned_cookies = &cookies}), "x");
  EXPECT_EQ(cookies, "old=1");
}

TEST(WebFetchComTest, ServerThatNeverAnswersGivesEmptyBytesAfterTheLimit) {
  RawHttpServer server([](const RawRequest&) { return RawReply{"", true, false}; });
  std::string cookies = "old=1";
  const auto start = Clock::now();

  EXPECT_EQ(
      web_fetch_com(address(server, "/"), {.returned_cookies = &cookies, .timeout_seconds = 1}),
      "");

  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(cookies, "old=1");
  // The lower bound shows that the one-second limit was really waited for, with 100 ms of slack
  // for timer rounding. The upper one is wide so that a busy machine does not fail the test.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// Announces a large body, sends part of it, then keeps quiet or trickles.
RawReply partial_body(bool trickle) {
  // Only 200,000 of the announced 10,000,000 bytes are sent at once, so the transfer cannot
  // complete within the limits used here and has to be ended by one of them.
  return {"HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + std::string(200000, 'a'),
          !trickle, trickle};
}

// Trickled bytes keep the one-second limit from running out, which leaves the two-second total to
// end the call. The bound of 1900 ms tells the two apart: an end after about one second would
// fail.
TEST(WebFetchComTest, TricklingAnswerEndsAtTheWholeLimit) {
  RawHttpServer server([](const RawRequest&) { return partial_body(/*trickle=*/true); });
  const auto start = Clock::now();
  EXPECT_EQ(web_fetch_com(address(server, "/"), {.timeout_seconds = 1, .total_seconds = 2}), "");
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(WebFetchComTest, StalledBodyIsCutOnceNoByteCameForTheLimit) {
  RawHttpServer server([](const RawRequest&) { return partial_body(/*trickle=*/false); });
  const auto start = Clock::now();
  // The total of 30 seconds is far beyond the upper bound, so a return within 2.6 seconds can only
  // come from the one-second limit on silence.
  EXPECT_EQ(web_fetch_com(address(server, "/"), {.timeout_seconds = 1, .total_seconds = 30}), "");
  const auto elapsed = Clock::now() - start;
  // Counted from the last byte, not from a speed averaged over the burst before it.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2600));
}

// A blank in the method or a line break in the referer would change the structure of the request,
// so such calls fail before anything is sent. The refusing proxy must not lead to a direct
// connection either: the target server is running and would have recorded it.
TEST(WebFetchComTest, FailuresGiveEmptyBytes) {
  RawHttpServer server(config_reply);
  const std::string unreachable =
      "http://config.localhost:" + std::to_string(test::closed_port()) + "/";
  struct Case {
    const char* name;
    std::string url;
    ComFetchOptions options;
  };
  const Case cases[] = {
      {"unreachable", unreachable, {}},
      {"method with a blank", address(server, "/"), {.method = "GET /x"}},
      {"referer with a line break", address(server, "/"), {.referer = "a\r\nX-Evil: 1"}},
      {"proxy that refuses",
       address(server, "/"),
       {.proxy = "127.0.0.1:" + std::to_string(test::closed_port())}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(web_fetch_com(c.url, c.options), "") << c.name;
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST(WebFetchComTest, ProxyWithCredentialsReceivesTheRequest) {
  // The proxy asks for credentials with a 407 until they arrive, so the client may send them at
  // once or only after being asked. That is why the checks look at the last request and not at the
  // number of requests.
  RawHttpServer proxy([](const RawRequest& request) -> RawReply {
    if (request.head.find("Proxy-Authorization: ") == std::string::npos)
      return {RawHttpServer::response("HTTP/1.1 407 Proxy Authentication Required",
                                      "Proxy-Authenticate: Basic realm=\"p\"\r\n", ""),
              false, false};
    return {RawHttpServer::response("HTTP/1.1 200 OK", "", "<config/>"), false, false};
  });
  // Nothing listens on the target's port, so the expected body can only have come through the
  // proxy.
  const std::string url = "http://config.localhost:" + std::to_string(test::closed_port()) + "/c";

  EXPECT_EQ(web_fetch_com(url, {.proxy = "127.0.0.1:" + std::to_string(proxy.port()),
                                .proxy_user = "me",
                                .proxy_password = "pw"}),
            "<config/>");

  const auto seen = proxy.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().head.starts_with("GET " + url + " HTTP/1.1\r\n")) << seen.back().head;
  // Basic credentials are the base64 form of user:password, here me:pw.
  EXPECT_NE(seen.back().head.find("Proxy-Authorization: Basic bWU6cHc=\r\n"), std::string::npos);
}

TEST(WebFetchComTest, AbortEndsASlowTransferEarly) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", false, true};
  });
  std::atomic<bool> cancel{false};
  // The future is declared after the server and the flag, so it is destroyed first. Its destructor
  // waits for the call to end, which keeps both references valid even when an assertion leaves the
  // test early.
  auto call = std::async(std::launch::async,
                         [&] { return web_fetch_com(address(server, "/"), {.cancel = &cancel}); });
  // Raising the flag before the request has arrived would test a call that never started its
  // transfer.
  ASSERT_TRUE(test::wait_until([&] { return server.requests().size() == 1; }));

  const auto start = Clock::now();
  cancel = true;
  ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(call.get(), "");
}

} // namespace
} // namespace kestrani
