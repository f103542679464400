#pragma once

#include "core/bytes.h"

#include <atomic>
#include <string>
#include <string_view>

namespace kestrani {

// The arguments of the startup request engine, which the program uses to fetch
// its remote configuration. It runs on the calling thread and has shorter
// default time limits than web_fetch.
struct ComFetchOptions {
  // HTTP method, sent unchanged; empty means "GET".
  std::string method{};
  // Request body; sent when not empty (with any method).
  std::string post_data{};
  // Sent as the "Cookie" header when not empty.
  std::string cookies{};
  // When not null and a response came: its cookies ("name=value") are appended
  // to the current text, each after "; " when the text is not empty.
  std::string* returned_cookies = nullptr;
  // HTTP proxy ("host:port"); used when not empty.
  std::string proxy{};
  // Limit in seconds for each of the four stages (name resolution, connect,
  // send, receive: the last two count time without progress); 0 means 15.
  int timeout_seconds = 0;
  // Limit in seconds for the whole request, however slowly its bytes come;
  // 0 means 60.
  int total_seconds = 0;
  // Proxy credentials, used when proxy_user is not empty and a proxy is set.
  std::string proxy_user{};
  std::string proxy_password{};
  // Value of the "Referrer" header; empty means the address itself.
  std::string referer{};
  // Abort hook: when it becomes true, a transfer in flight ends within about
  // 100 ms with empty bytes; when it is true already, nothing is sent.
  const std::atomic<bool>* cancel = nullptr;
};

// Performs one HTTP request with the startup engine's header set, in this
// order: "Referrer", "Accept", "Accept-Language", "Content-Type" (for every
// method) and "Cookie" when cookies is given. Returns the response body; any
// failure gives empty bytes. HTTP error statuses are not examined. Nothing is
// logged or shown.
Bytes web_fetch_com(std::string_view url, const ComFetchOptions& options = {});

} // namespace kestrani
