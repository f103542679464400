/*
 * Runs download_bytes against small servers on this machine and checks both what it sends and what
 * it returns. Raw servers are used where the exact bytes matter, such as the request head or a
 * reply that stops short, and a routed server where statuses and redirects do. Failure has one
 * form throughout: an empty result, whether the cause is the status, the connection, the address,
 * a short body or a cancel.
 */
#include "web/download.h"

#include "support/temp_dir.h"
#include "web/local_server.h"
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

// A few bytes of a JPEG file, with a NUL and bytes above 0x7F in them.
const std::string kPicture("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\xFF\xD9", 15);

TEST(DownloadBytes, SendsAPlainHttp10Get) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {RawHttpServer::response("HTTP/1.0 200 OK", "Content-Type: image/jpeg\r\n", kPicture),
            false, false};
  });
  const std::string host = "img.localhost:" + std::to_string(server.port());

  EXPECT_EQ(download_bytes("http://" + host + "/img/ibank/2012/a b.jpg"), kPicture);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The whole head is compared, so an added header, another order or HTTP/1.1 would fail. The
  // space in the address must arrive as %20, and Host must include the port.
  EXPECT_EQ(seen[0].head,
            "GET /img/ibank/2012/a%20b.jpg HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\n");
}

TEST(DownloadBytes, ErrorStatusesAndFailuresGiveEmptyBytes) {
  test::LocalServer server([](httplib::Server& routes) {
    routes.Get("/ok.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPicture, "image/jpeg");
    });
    routes.Get("/moved.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/ok.jpg");
    });
    routes.Get("/broken.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      // The error replies carry a body on purpose: returning that page as if it were a picture
      // would fail the comparison with the empty string.
      response.set_content("<html>server error</html>", "text/html");
    });
    routes.Get("/forbidden.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.status = 403;
      response.set_content("<html>forbidden</html>", "text/html");
    });
    // 404 with an HTML body: the server's own error page for unknown paths.
    routes.set_error_handler([](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html>not found</html>", "text/html");
    });
  });
  struct Case {
    std::string url;
    std::string expected;
  };
  // The redirect must be followed to the picture itself. The last three cases never reach a server
  // that answers: a closed port, a scheme other than HTTP and an empty address.
  const Case cases[] = {
      {server.address("cbu.localhost", "/ok.jpg"), kPicture},
      {server.address("cbu.localhost", "/moved.jpg"), kPicture},
      {server.address("cbu.localhost", "/missing.jpg"), ""},
      {server.address("cbu.localhost", "/broken.jpg"), ""},
      {server.address("cbu.localhost", "/forbidden.jpg"), ""},
      {"http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x.jpg", ""},
      {"ftp://127.0.0.1/x.jpg", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(download_bytes(c.url), c.expected) << c.url;
}

TEST(DownloadBytes, TruncatedPictureGivesEmptyBytes) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    // Promises 5000 bytes but sends the 15 of kPicture, so the part that did arrive must be
    // dropped.
    return {"HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + kPicture, false, false};
  });
  EXPECT_EQ(download_bytes("http://127.0.0.1:" + std::to_string(server.port()) + "/a.jpg"), "");
}

TEST(DownloadBytes, AbortEndsATransferEarlyAndPreventsNewOnes) {
  RawHttpServer server([](const RawRequest&) -> RawReply {
    return {"HTTP/1.0 200 OK\r\nContent-Length: 100000000\r\n\r\n", false, true};
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big.jpg";
  // Declared before the future, and so destroyed after it: a future from std::async waits for its
  // task when destroyed, and the task reads this flag.
  std::atomic<bool> cancel{false};
  auto call = std::async(std::launch::async, [&] { return download_bytes(url, &cancel); });
  // Cancelling before the request has reached the server would test a call that never started, not
  // a transfer under way.
  ASSERT_TRUE(test::wait_until([&] { return server.requests().size() == 1; }));

  const auto start = std::chrono::steady_clock::now();
  cancel = true;
  ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(call.get(), "");

  // The flag is still set, so this call must return without connecting, and the server's count
  // stays at 1.
  EXPECT_EQ(download_bytes(url, &cancel), "");
  EXPECT_EQ(server.connections(), 1u);
}

} // namespace
} // namespace kestrani
