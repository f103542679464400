/*
 * Drives web_fetch and web_fetch_attempt against servers inside the test process and checks both
 * the bytes sent and what the caller gets back. RawHttpServer records whole request heads for
 * exact comparison, while LocalServer offers httplib routes where only the answer matters. Calls
 * without cookies of their own share one cookie store, so the fixture empties it before each test.
 * web_fetch reports failure as empty bytes; web_fetch_attempt also tells whether the answer was
 * complete and whether the request was refused. Tests that expect no connection first flush the
 * server with a known request, and timing tests bound the elapsed time from both sides where a
 * limit must be waited out.
 */
#include "web/web_fetch.h"

#include "support/temp_dir.h"
#include "web/local_server.h"
#include "web/raw_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace kestrani {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;
using Clock = std::chrono::steady_clock;

// Sent when the caller's own header text does not contain an accept line. The tests build expected
// heads from this constant, so its bytes and its place among the other lines both matter.
constexpr const char* kDefaultAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
// Comes directly after the Host line and before the caller's cookies and extra headers, which is
// why the expected tails below start behind it.
constexpr const char* kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";

// Sets no cookie, so tests using this reply leave the shared store as they found it.
// flush_connections relies on its body being hello.
RawReply ok_reply(const RawRequest&) {
  return {RawHttpServer::response("HTTP/1.1 200 OK", "", "hello"), false, false};
}

// The host is a parameter because names under localhost can lead to the same listening server. One
// server can then stand for several hosts, which the redirect tests need.
std::string address(const RawHttpServer& server, const std::string& host, const std::string& path) {
  return "http://" + host + ":" + std::to_string(server.port()) + path;
}

// The port is part of the line because the test servers do not listen on the default port 80, and
// HTTP leaves it out only there.
std::string host_line(const RawHttpServer& server, const std::string& host) {
  return "Host: " + host + ":" + std::to_string(server.port()) + "\r\n";
}

// Sends one plain request and waits until the server has taken its connection.
// Connections are accepted in the order they were made, so afterwards every
// connection an earlier call might have made has been counted too.
void flush_connections(const RawHttpServer& server) {
  // The request made here is counted as well, so a test that expects silence checks for one
  // connection and not for zero. The server must answer hello. A failed assertion leaves only this
  // helper, not the calling test.
  ASSERT_EQ(web_fetch(address(server, "127.0.0.1", "/flush")), "hello");
}

class WebFetchTest : public ::testing::Test {
protected:
  // The store outlives a single test, so a cookie kept by an earlier one would otherwise show up
  // in exact header comparisons and make results depend on the order of the tests.
  void SetUp() override { clear_shared_cookies(); }
};

// The query string goes out unchanged, and the Referer defaults to the full fetched address
// including that query. Comparing the whole head also catches lines the HTTP library might add by
// itself.
TEST_F(WebFetchTest, AddressOnlySendsTheBrowserHeaderBlock) {
  RawHttpServer server(ok_reply);
  const std::string url = address(server, "detail.localhost", "/offer/42.html?spm=a&b=c");

  EXPECT_EQ(web_fetch(url), "hello");

  const std::vector<RawRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].head, "GET /offer/42.html?spm=a&b=c HTTP/1.1\r\n" +
                              host_line(server, "detail.localhost") + kUserAgent + kDefaultAccept +
                              "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n");
  EXPECT_EQ(seen[0].body, "");
}

// Caller lines come first and the missing defaults follow in the order Accept, Referer,
// Accept-Language. The check for a present line ignores case and keeps the caller's spelling, so
// REFERER: x stays as written and no second referer line is added. A final line without its line
// end gets one, otherwise the default Accept text would run into X-One: 1.
TEST_F(WebFetchTest, DefaultLinesAreAddedOnlyWhenMissing) {
  struct Case {
    const char* name;
    std::string extra;
    std::string expected_tail; // everything after User-Agent
  };
  RawHttpServer server(ok_reply);
  const std::string url = address(server, "127.0.0.1", "/p");
  const Case cases[] = {
      {"referer in lower case", "referer: http://shop.localhost/\r\n",
       std::string("referer: http://shop.localhost/\r\n") + kDefaultAccept +
           "Accept-Language: zh-cn\r\n"},
      {"referer in upper case", "REFERER: x\r\n",
       std::string("REFERER: x\r\n") + kDefaultAccept + "Accept-Language: zh-cn\r\n"},
      {"own accept and language", "Accept: text/html\r\naccept-language: en\r\n",
       "Accept: text/html\r\naccept-language: en\r\nReferer: " + url + "\r\n"},
      {"other lines first", "X-One: 1\r\n",
       "X-One: 1\r\n" + std::string(kDefaultAccept) + "Referer: " + url +
           "\r\nAccept-Language: zh-cn\r\n"},
      // The test looks for the text anywhere, so this line suppresses the default
      // Accept line, and no other Accept line may take its place.
      {"accept inside another header", "X-Accept: 1\r\n",
       "X-Accept: 1\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n"},
      {"last line without its line end", "X-One: 1",
       "X-One: 1\r\n" + std::string(kDefaultAccept) + "Referer: " + url +
           "\r\nAccept-Language: zh-cn\r\n"},
  };
  for (const Case& c : cases) {
    // The server is shared by all cases, so the count before the call is needed to show that one
    // request was added and that the last entry is this case's.
    const size_t before = server.requests().size();
    EXPECT_EQ(web_fetch(url, {.extra_headers = c.extra}), "hello") << c.name;
    const std::vector<RawRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), before + 1) << c.name;
    EXPECT_EQ(seen.back().head,
              "GET /p HTTP/1.1\r\n" + host_line(server, "127.0.0.1") + kUserAgent + c.expected_tail)
        << c.name;
  }
}

// A body adds a Content-Type, unless the caller gave one, and a Content-Length computed from the
// data. For a=1&b=%D6%D0 that is 12, since the percent escapes are sent as they are, three bytes
// each. An empty body adds neither line. The two-megabyte case (2 << 20 = 2097152) would fail if
// an Expect line were added, because the tail is compared exactly.
TEST_F(WebFetchTest, PostCarriesItsBodyHeadersOnlyWithABody) {
  struct Case {
    const char* name;
    std::string method;
    std::string post_data;
    std::string extra;
    std::string expected_tail; // everything after the Accept-Language line
  };
  const Case cases[] = {
      {"form body", "POST", "a=1&b=%D6%D0", "",
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n"},
      {"method in any case", "post", "k=v", "",
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"},
      {"empty body", "POST", "", "", ""},
      {"large body asks for no interim answer", "POST", std::string(2 << 20, 'a'), "",
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 2097152\r\n"},
      {"own content type", "POST", "{}", "content-type: application/json\r\n",
       "Content-Length: 2\r\n"},
      {"own content length is replaced", "POST", "abc", "Content-Length: 99\r\n",
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"},
  };
  for (const Case& c : cases) {
    // A fresh server for each case allows the simple check for exactly one request.
    RawHttpServer server(ok_reply);
    const std::string url = address(server, "127.0.0.1", "/api");
    EXPECT_EQ(
        web_fetch(url, {.method = c.method, .post_data = c.post_data, .extra_headers = c.extra}),
        "hello")
        << c.name;
    const std::vector<RawRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    const std::string& head = seen[0].head;
    // Method names are accepted in any case but written in capitals, so post also has to produce
    // this request line.
    EXPECT_TRUE(head.starts_with("POST /api HTTP/1.1\r\n")) << c.name << "\n" << head;
    const std::string language = "Accept-Language: zh-cn\r\n";
    // Accept-Language is the last of the default lines, so whatever follows it was added for the
    // body. The caller's own content type stands before it and is therefore missing from that
    // case's expected tail.
    const size_t at = head.find(language);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(head.substr(at + language.size()), c.expected_tail) << c.name << "\n" << head;
    EXPECT_EQ(seen[0].body, c.post_data) << c.name;
  }
}

// A 302 answer to a POST is followed with a GET that has no body. A length line left over from a=1
// would announce three bytes that never come, and a server could wait for them; the five-second
// limit keeps such a failure short.
TEST_F(WebFetchTest, PostRedirectedToAGetSendsNoLength) {
  RawHttpServer server([](const RawRequest& request) -> RawReply {
    if (request.head.starts_with("POST /submit "))
      return {RawHttpServer::response("HTTP/1.1 302 Found", "Location: /done\r\n", ""), false,
              false};
    return {RawHttpServer::response("HTTP/1.1 200 OK", "", "done"), false, false};
  });
  EXPECT_EQ(web_fetch(address(server, "127.0.0.1", "/submit"),
                      {.method = "POST", .post_data = "a=1", .timeout_seconds = 5}),
            "done");
  const std::vector<RawRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].head.starts_with("GET /done HTTP/1.1\r\n")) << seen[1].head;
  EXPECT_EQ(seen[1].head.find("Content-Length"), std::string::npos) << seen[1].head;
}

TEST_F(WebFetchTest, RefusedRequestsSendNothing) {
  RawHttpServer server(ok_reply);
  const std::string url = address(server, "127.0.0.1", "/p");
  struct Case {
    const char* name;
    std::string url;
    WebFetchOptions options;
  };
  const Case cases[] = {
      {"PUT", url, {.method = "PUT", .post_data = "x"}},
      {"HEAD", url, {.method = "HEAD"}},
      {"cookie with a line break", url, {.cookies = "a=1\r\nX-Evil: 1"}},
      {"address with a line break", url + "\r\nX-Evil: 1", {}},
      {"host with an at sign", "http://user@127.0.0.1:" + std::to_string(server.port()) + "/p", {}},
      {"https address", "https://127.0.0.1:" + std::to_string(server.port()) + "/p", {}},
      {"scheme in capitals", "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/p", {}},
      {"proxy of another kind", url, {.proxy = "socks5://127.0.0.1:1"}},
  };
  for (const Case& c : cases) {
    std::string cookies = "untouched";
    // The table entries are const and shared, so the output pointer is set on a copy that lives
    // only as long as the cookies string of this round.
    WebFetchOptions options = c.options;
    options.returned_cookies = &cookies;
    EXPECT_EQ(web_fetch(c.url, options), "") << c.name;
    EXPECT_EQ(cookies, "untouched") << c.name;
  }
  // A missing connection cannot be proved by looking at once, since it might still be waiting to
  // be accepted. After the flush the count of one is the flush itself, so the eight refused calls
  // made none.
  flush_connections(server);
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The Cookie line stands between User-Agent and the Accept line. The second call passes only
// blanks; as the store is empty and the server sets nothing, a Cookie line there could come only
// from that text.
TEST_F(WebFetchTest, GivenCookiesAreSentAsOneHeader) {
  RawHttpServer server(ok_reply);
  const std::string url = address(server, "127.0.0.1", "/c");

  EXPECT_EQ(web_fetch(url, {.cookies = "cna=abc; t=1"}), "hello");
  EXPECT_EQ(web_fetch(url, {.cookies = "  "}), "hello"); // blank: no Cookie header

  const std::vector<RawRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].head, "GET /c HTTP/1.1\r\n" + host_line(server, "127.0.0.1") + kUserAgent +
                              "Cookie: cna=abc; t=1\r\n" + kDefaultAccept + "Referer: " + url +
                              "\r\nAccept-Language: zh-cn\r\n");
  EXPECT_EQ(seen[1].head.find("Cookie"), std::string::npos);
}

// The caller's string is replaced, so stale disappears and own=1, which was sent, is not echoed.
// Both values of cna are kept in the order they arrived, while gone= is dropped because its value
// is empty. The header block starts with the status line and ends after the last header's line
// end, without the blank line that separates it from the body.
TEST_F(WebFetchTest, ReturnsCookiesAndTheFinalHeaderBlock) {
  const std::string headers = "Content-Type: text/html; charset=gbk\r\n"
                              "Set-Cookie: cna=abc; path=/\r\n"
                              "Set-Cookie: cna=def; path=/; HttpOnly\r\n"
                              "Set-Cookie: gone=; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n";
  RawHttpServer server([&](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.1 200 OK", headers, "page"), false, false};
  });
  std::string cookies = "stale";
  std::string block;

  EXPECT_EQ(
      web_fetch(address(server, "127.0.0.1", "/"),
                {.cookies = "own=1", .returned_cookies = &cookies, .response_headers = &block}),
      "page");

  EXPECT_EQ(cookies, "cna=abc; cna=def");
  EXPECT_EQ(block, "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: 4\r\nConnection: close\r\n");
}

// Six requests in a fixed order show when the store is read and written. /login fills it and /a
// sends it. /other brings its own cookie, so session=s1 stays at home and other=o1 is not kept,
// which the next request, /b, confirms. /c combines both sources, and /d comes after clearing and
// sends nothing.
TEST_F(WebFetchTest, CallsWithoutCookiesShareTheCookieStore) {
  RawHttpServer server([](const RawRequest& request) -> RawReply {
    std::string set;
    if (request.head.starts_with("GET /login "))
      set = "Set-Cookie: session=s1; path=/\r\n";
    if (request.head.starts_with("GET /other "))
      set = "Set-Cookie: other=o1; path=/\r\n";
    return {RawHttpServer::response("HTTP/1.1 200 OK", set, "ok"), false, false};
  });
  const auto url = [&](const char* path) { return address(server, "127.0.0.1", path); };

  ASSERT_EQ(web_fetch(url("/login")), "ok");
  ASSERT_EQ(web_fetch(url("/a")), "ok"); // the store's cookie goes along
  // Own cookies switch the store off: nothing of it is sent, nothing is kept.
  ASSERT_EQ(web_fetch(url("/other"), {.cookies = "own=1"}), "ok");
  ASSERT_EQ(web_fetch(url("/b")), "ok");
  // Unless the caller keeps the store on: both travel in one header.
  ASSERT_EQ(web_fetch(url("/c"), {.cookies = "own=1", .use_system_cookie_store = true}), "ok");
  clear_shared_cookies();
  ASSERT_EQ(web_fetch(url("/d")), "ok");

  const std::vector<RawRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  // Collects whole Cookie lines, so two separate headers would give two entries and fail where one
  // joined line is expected. The match includes the preceding line break, which excludes names
  // that merely end in Cookie. Skipping those two bytes gives the line's start: a match at 40 for
  // own=1 begins at 42, the next break is at 55, and 55 - 40 - 2 leaves the 13 characters of the
  // line.
  const auto cookie_lines = [](const std::string& head) {
    std::vector<std::string> lines;
    for (size_t at = head.find("\r\nCookie: "); at != std::string::npos;
         at = head.find("\r\nCookie: ", at + 2))
      lines.push_back(head.substr(at + 2, head.find("\r\n", at + 2) - at - 2));
    return lines;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(cookie_lines(seen[0].head), Lines{});
  EXPECT_EQ(cookie_lines(seen[1].head), Lines{"Cookie: session=s1"});
  EXPECT_EQ(cookie_lines(seen[2].head), Lines{"Cookie: own=1"});
  EXPECT_EQ(cookie_lines(seen[3].head), Lines{"Cookie: session=s1"});
  // The store's cookie comes first and the caller's text second, joined into one header with "; ".
  EXPECT_EQ(cookie_lines(seen[4].head), Lines{"Cookie: session=s1; own=1"});
  EXPECT_EQ(cookie_lines(seen[5].head), Lines{});
}

// No answer means no header block, so the caller's string must keep its old text. The single
// recorded request shows that web_fetch does not try again after running into the limit.
TEST_F(WebFetchTest, ServerThatNeverAnswersGivesEmptyBytesAfterTheLimit) {
  RawHttpServer server([](const RawRequest&) { return RawReply{"", true, false}; });
  std::string headers = "untouched";
  const auto start = Clock::now();

  const Bytes body = web_fetch(address(server, "127.0.0.1", "/slow"),
                               {.timeout_seconds = 1, .response_headers = &headers});

  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(body, "");
  EXPECT_EQ(headers, "untouched");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST_F(WebFetchTest, StalledBodyIsCutOnceNoByteCameForTheStallLimit) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    // The burst of 200,000 bytes comes first and silence follows, so a limit based on average
    // speed would still be satisfied for a while. Counting from the last byte has to end the call
    // after about one second.
    return {"HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + std::string(200000, 'a'), true,
            false};
  });
  const auto start = Clock::now();
  // The overall limit of 30 seconds lies far above the upper bound below, so a timely end proves
  // that the stall limit did it.
  const FetchAttempt attempt = web_fetch_attempt(address(server, "127.0.0.1", "/stall"),
                                                 {.timeout_seconds = 30, .stall_seconds = 1});
  const auto elapsed = Clock::now() - start;
  EXPECT_FALSE(attempt.complete);
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2600));
}

TEST_F(WebFetchTest, UnreachablePortGivesEmptyBytesWithoutWaitingForTheLimit) {
  const auto start = Clock::now();
  EXPECT_EQ(web_fetch("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/"), "");
  // The default limit is 90 seconds; a refused connection must not wait for it.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// The server announces 1000 bytes, sends 12 and closes. Handing out <xml>partial would let a
// caller mistake a broken document for a whole one, so a short body counts as a failure and gives
// nothing.
TEST_F(WebFetchTest, BodyCutShortGivesEmptyBytes) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n<xml>partial",
            false, false};
  });
  EXPECT_EQ(web_fetch(address(server, "127.0.0.1", "/api")), "");
}

// A complete answer is a success whatever its status says. Callers that care about a 404 have to
// look at the header block, because the body alone does not tell them.
TEST_F(WebFetchTest, ErrorStatusBodiesAreReturned) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.1 404 Not Found", "", "no such page"), false, false};
  });
  EXPECT_EQ(web_fetch(address(server, "127.0.0.1", "/missing")), "no such page");
}

TEST_F(WebFetchTest, ProxyReceivesTheAbsoluteFormRequestLine) {
  RawHttpServer proxy([](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.1 200 OK", "", "via proxy"), false, false};
  });
  // The target is never contacted directly: nothing listens on its port.
  const std::string url =
      "http://detail.localhost:" + std::to_string(test::closed_port()) + "/offer/7.html";

  // The blanks around the proxy address are trimmed before use; without that the address would not
  // be usable and the call would give empty bytes.
  EXPECT_EQ(web_fetch(url, {.proxy = " 127.0.0.1:" + std::to_string(proxy.port()) + " "}),
            "via proxy");

  const std::vector<RawRequest> seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  // A proxy needs the full address in the request line to know the target, whereas a direct
  // request carries only the path. The exact form is checked because the port and path must
  // survive unchanged.
  EXPECT_TRUE(seen[0].head.starts_with("GET " + url + " HTTP/1.1\r\n")) << seen[0].head;
  EXPECT_EQ(seen[0].head.find("Proxy-Connection"), std::string::npos) << seen[0].head;
}

// The server announces 100,000,000 bytes and trickles, so without the flag the call would still be
// running when the bounds below are checked.
TEST_F(WebFetchTest, AbortEndsASlowTransferEarly) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", false, true};
  });
  std::atomic<bool> cancel{false};
  // The lambda holds references to the server and the flag. Both are declared before the future,
  // whose destructor waits for the call, so they outlive it even if an assertion returns early.
  auto call = std::async(std::launch::async, [&] {
    return web_fetch(address(server, "127.0.0.1", "/big"), {.cancel = &cancel});
  });
  // Waiting for the request makes sure that the flag is raised during a running transfer; the case
  // of a flag raised beforehand has its own test.
  ASSERT_TRUE(test::wait_until([&] { return server.requests().size() == 1; }));

  const auto start = Clock::now();
  cancel = true;
  ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(call.get(), "");
}

TEST_F(WebFetchTest, AbortRaisedBeforehandSendsNothing) {
  RawHttpServer server(ok_reply);
  // The flag may be const because the fetch only reads it. It stays raised, so a caller who reuses
  // a flag has to lower it before the next call.
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(web_fetch(address(server, "127.0.0.1", "/"), {.cancel = &cancel}), "");
  // The flush passes no cancel flag and therefore gets through, and its connection is the only one
  // counted.
  flush_connections(server);
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(WebFetchTest, ServerCredentialsAreSentWhenAskedFor) {
  // The route echoes the Authorization value it received, so the fetched body reveals which
  // credentials were sent. Without that header it answers 401 with a text of its own, and as error
  // bodies are returned, this text shows that no credentials went along.
  test::LocalServer server([](httplib::Server& routes) {
    routes.Get("/private", [](const httplib::Request& request, httplib::Response& response) {
      if (!request.has_header("Authorization")) {
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"shop\"");
        response.set_content("who are you", "text/plain");
        return;
      }
      response.set_content(request.get_header_value("Authorization"), "text/plain");
    });
  });
  const std::string url = server.address("127.0.0.1", "/private");
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    std::string expected;
  };
  // The expected text is the base64 form of shop:pw. A user name made only of blanks counts as
  // none, so the password given with it is not sent either.
  const Case cases[] = {
      {"user and password", "shop", "pw", "Basic c2hvcDpwdw=="},
      {"blank user", "   ", "pw", "who are you"},
      {"no credentials", "", "", "who are you"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(web_fetch(url, {.user_name = c.user, .password = c.password}), c.expected) << c.name;
}

TEST_F(WebFetchTest, FollowsRedirects) {
  test::LocalServer server([](httplib::Server& routes) {
    routes.Get("/old", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/new");
    });
    routes.Get("/new", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("moved here", "text/plain");
    });
  });
  std::string headers;
  // Two answers arrive during this call, the redirect and the page. The caller gets the header
  // block of the last one only, so it starts with the 200 line and not with that of the redirect.
  EXPECT_EQ(web_fetch(server.address("127.0.0.1", "/old"), {.response_headers = &headers}),
            "moved here");
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
}

// The address query, cookies, extra headers, credentials and body are meant for the host the
// caller named. On a redirect to another host none of them may travel on, and the Referer goes
// too, because by default it contains the full first address with its app_key.
TEST_F(WebFetchTest, RedirectToAnotherHostCarriesNothingMeantForTheFirst) {
  // The second server is created first because the handler of the other one refers to it, and
  // being declared earlier it is also destroyed later.
  RawHttpServer other([](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.1 200 OK", "", "elsewhere"), false, false};
  });
  RawHttpServer first([&other](const RawRequest&) -> RawReply {
    const std::string to = "http://other.localhost:" + std::to_string(other.port()) + "/landing";
    return {RawHttpServer::response("HTTP/1.1 302 Found", "Location: " + to + "\r\n", ""), false,
            false};
  });
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    WebFetchOptions options{.cookies = "own=COOKIEVALUE",
                            .extra_headers = "X-Mine: MINE\r\n",
                            .user_name = "user",
                            .password = "pw"};
    if (post) {
      options.method = "POST";
      options.post_data = "body=BODYVALUE";
    }
    EXPECT_EQ(web_fetch(address(first, "gw.localhost", "/away?app_key=SECRETKEY"), options),
              "elsewhere");
    const std::vector<RawRequest> there = other.requests();
    // The landing server lives through both rounds, so it has seen one request after the GET round
    // and two after the POST round.
    ASSERT_EQ(there.size(), post ? 2u : 1u);
    const RawRequest& hop = there.back();
    // A 302 turns the POST into a GET, so this line is the same in both rounds, and neither the
    // body nor the headers describing it may remain.
    EXPECT_TRUE(hop.head.starts_with("GET /landing HTTP/1.1\r\n")) << hop.head;
    for (const char* secret : {"SECRETKEY", "COOKIEVALUE", "MINE", "BODYVALUE", "Referer",
                               "Authorization", "Content-Type", "Content-Length"})
      EXPECT_EQ((hop.head + hop.body).find(secret), std::string::npos) << secret << hop.head;
    // Defaults that say nothing about the first host are still sent, so the hop is stripped of
    // private lines and not of all lines.
    EXPECT_NE(hop.head.find("Accept-Language: zh-cn\r\n"), std::string::npos) << hop.head;
  }
}

// Three requests reach one server: /away and /here under the first name, /landing under the
// second. Port and network address stay the same, so only a comparison of host names can notice
// the change at the last hop.
TEST_F(WebFetchTest, RedirectToAnotherHostNameOnTheSamePortIsAnotherHost) {
  // The handler needs the server's own port, which is known only after the server has been
  // constructed. It is filled in below, before the first request, and is atomic because the
  // handler may read it on another thread.
  std::atomic<int> port{0};
  RawHttpServer server([&port](const RawRequest& request) -> RawReply {
    if (request.head.starts_with("GET /away "))
      return {RawHttpServer::response("HTTP/1.1 301 Moved", "Location: /here\r\n", ""), false,
              false};
    if (request.head.starts_with("GET /here "))
      return {RawHttpServer::response("HTTP/1.1 302 Found",
                                      "Location: http://other.localhost:" +
                                          std::to_string(port.load()) + "/landing\r\n",
                                      ""),
              false, false};
    return {RawHttpServer::response("HTTP/1.1 200 OK", "", "landed"), false, false};
  });
  port = server.port();
  const std::string url = address(server, "gw.localhost", "/away");
  EXPECT_EQ(web_fetch(url, {.extra_headers = "X-Mine: MINE\r\n"}), "landed");
  const std::vector<RawRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The hop on the first host keeps its lines; the one to the other name drops them.
  EXPECT_NE(seen[1].head.find("Referer: " + url + "\r\n"), std::string::npos) << seen[1].head;
  EXPECT_NE(seen[1].head.find("X-Mine: MINE\r\n"), std::string::npos) << seen[1].head;
  EXPECT_NE(seen[2].head.find(host_line(server, "other.localhost")), std::string::npos)
      << seen[2].head;
  EXPECT_EQ(seen[2].head.find("Referer"), std::string::npos) << seen[2].head;
  EXPECT_EQ(seen[2].head.find("MINE"), std::string::npos) << seen[2].head;
}

TEST_F(WebFetchTest, SameHostOnlyRefusesARedirectElsewhereAndSendsNothingThere) {
  RawHttpServer other(ok_reply);
  RawHttpServer api([&other](const RawRequest& request) -> RawReply {
    if (request.head.starts_with("GET /here "))
      return {RawHttpServer::response("HTTP/1.1 200 OK", "", "same host"), false, false};
    const std::string to = request.head.starts_with("GET /near ")
                               ? std::string("/here")
                               : "http://127.0.0.1:" + std::to_string(other.port()) + "/x";
    return {RawHttpServer::response("HTTP/1.1 307 Temporary", "Location: " + to + "\r\n", ""),
            false, false};
  });
  const FetchAttempt far =
      web_fetch_attempt(address(api, "127.0.0.1", "/far?key=SECRETKEY"), {.same_host_only = true});
  EXPECT_FALSE(far.complete);
  EXPECT_TRUE(far.body.empty());
  // The refused flag is for requests that are not allowed to go out at all. Here a request was
  // sent and answered, so the attempt is merely incomplete.
  EXPECT_FALSE(far.refused); // a failed answer, asked again like any other
  EXPECT_EQ(other.connections(), 0u);
  // A redirect on the same host is still followed.
  const FetchAttempt near =
      web_fetch_attempt(address(api, "127.0.0.1", "/near"), {.same_host_only = true});
  EXPECT_TRUE(near.complete);
  EXPECT_EQ(near.body, "same host");
}

// Each answer points back to the same path, so only the limit on redirects ends the chain, and
// reaching it makes the attempt incomplete instead of returning the last redirect as a result.
TEST_F(WebFetchTest, EndlessRedirectsFail) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.1 302 Found", "Location: /again\r\n", ""), false,
            false};
  });
  EXPECT_FALSE(web_fetch_attempt(address(server, "127.0.0.1", "/again")).complete);
  EXPECT_EQ(server.requests().size(), 11u); // the first request and ten redirects
}

TEST_F(WebFetchTest, FiveThreadsFetchAtOnce) {
  test::LocalServer server([](httplib::Server& routes) {
    routes.Get(R"(/n/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      // Each answer sets the same cookie name to its own number. If calls running side by side
      // mixed up their results, a caller would find another number in its cookies or its body.
      response.set_header("Set-Cookie", "last=" + request.matches[1].str() + "; path=/");
      response.set_content("offer " + request.matches[1].str(), "text/plain");
    });
  });
  constexpr int kThreads = 5;
  constexpr int kCallsEach = 6;
  std::vector<std::future<int>> workers;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable is captured by value because it changes while the workers start; the
    // server by reference, as it outlives them. Workers only count their correct calls, and the
    // comparison happens on the test's own thread.
    workers.push_back(std::async(std::launch::async, [&server, t] {
      int right = 0;
      for (int i = 0; i < kCallsEach; ++i) {
        // With fewer than 100 calls per thread the numbers never collide: thread 0 uses 0 to 5 and
        // thread 4 uses 400 to 405. A wrong answer is therefore always recognisable.
        const std::string n = std::to_string(t * 100 + i);
        std::string cookies;
        // Half the calls use the shared cookie store, half bring their own cookies.
        WebFetchOptions options{.returned_cookies = &cookies};
        // Odd rounds bring their own cookies and even ones use the store. In both kinds the
        // returned text must hold only what this answer set, not what other threads have put into
        // the store meanwhile.
        if (i % 2 == 1)
          options.cookies = "own=" + n;
        if (web_fetch(server.address("127.0.0.1", "/n/" + n), options) == "offer " + n &&
            cookies == "last=" + n)
          ++right;
      }
      return right;
    }));
  }
  for (auto& worker : workers)
    EXPECT_EQ(worker.get(), kCallsEach);
}

} // namespace
} // namespace kestrani
