/*
 * Checks the URL splitters and the Set-Cookie collector against literal inputs, comparing exact
 * results so that a changed default or a lost part shows.
 */
#include "web/url.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(UrlParts, SplitsHostPortAndPath) {
  struct Case {
    const char* url;
    const char* host;
    const char* host_port;
    int port;
    const char* path;
  };
  // The rows pin the defaults: a missing path becomes "/", a missing port becomes 80 even without
  // a scheme, and the port "abc", which is no number, gives 0 while the host-and-port form keeps
  // its text.
  const Case cases[] = {
      {"http://Shop.Example.COM:8080/page/offerlist.htm?a=1", "shop.example.com",
       "shop.example.com:8080", 8080, "/page/offerlist.htm?a=1"},
      {"http://detail.localhost/offer/1.html", "detail.localhost", "detail.localhost", 80,
       "/offer/1.html"},
      {"http://detail.localhost", "detail.localhost", "detail.localhost", 80, "/"},
      {"http://detail.localhost:18688", "detail.localhost", "detail.localhost:18688", 18688, "/"},
      {"shop.localhost/page/x.htm", "shop.localhost", "shop.localhost", 80, "/page/x.htm"},
      {"http://host:abc/x", "host", "host:abc", 0, "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_host(c.url), c.host) << c.url;
    EXPECT_EQ(url_host(c.url, true), c.host_port) << c.url;
    EXPECT_EQ(url_port(c.url), c.port) << c.url;
    EXPECT_EQ(url_path(c.url), c.path) << c.url;
  }
}

TEST(CollectSetCookies, JoinsPairsInHeaderOrder) {
  // Only the pair before the first ";" is kept, so path and domain vanish. The repeated cna
  // appears twice, as the later one does not replace the earlier; "gone=" is left out for its
  // empty value, and "t=1 " loses its trailing space.
  const std::string block = "HTTP/1.1 200 OK\r\n"
                            "Content-Type: text/html\r\n"
                            "Set-Cookie: cna=abc; path=/\r\n"
                            "Set-Cookie: cna=def; domain=.x\r\n"
                            "Set-Cookie: gone=; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                            "Set-Cookie: t=1 ; path=/\r\n"
                            "\r\n";
  EXPECT_EQ(collect_set_cookies(block), "cna=abc; cna=def; t=1");
}

TEST(CollectSetCookies, EmptyCases) {
  EXPECT_EQ(collect_set_cookies("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"), "");
  EXPECT_EQ(collect_set_cookies("HTTP/1.1 200 OK\r\nSet-Cookie: a=; path=/\r\n\r\n"), "");
  // A value not followed by ";" is dropped too.
  EXPECT_EQ(collect_set_cookies("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n"), "");
  // The header name is case-sensitive.
  EXPECT_EQ(collect_set_cookies("HTTP/1.1 200 OK\r\nset-cookie: a=1;\r\n\r\n"), "");
}

} // namespace
} // namespace kestrani
