// kestrani-market-probe: measures what the simulator's socket settings change.
// It runs the simulator in-process twice, tuned and with cpp-httplib's own
// defaults, and prints for each: the time per request on one keep-alive
// connection, and the time until a burst of connections opened at once have
// all been answered. The last column is the ratio defaults / tuned.
#include "market/market_server.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrani::market::MarketServer;
using kestrani::market::MarketSettings;
using Clock = std::chrono::steady_clock;

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

std::string offer_url(int port, int i) {
  const int n = i % 15 + 1;
  return "http://detail.localhost:" + std::to_string(port) + "/offer/6000000000" +
         (n < 10 ? "0" : "") + std::to_string(n) + ".html";
}

// Milliseconds per request over one keep-alive connection.
double keep_alive_ms(int port, int requests) {
  const std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, discard);
  const auto start = Clock::now();
  for (int i = 0; i < requests; ++i) {
    const std::string url = offer_url(port, i);
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_perform(h.get());
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / requests;
}

// Milliseconds until `connections` connections opened at once are all
// answered; each keeps its connection open (keep-alive) until the end.
double burst_ms(int port, int connections, int* answered) {
  const std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  std::vector<std::unique_ptr<CURL, void (*)(CURL*)>> handles;
  for (int i = 0; i < connections; ++i) {
    handles.emplace_back(curl_easy_init(), curl_easy_cleanup);
    CURL* h = handles.back().get();
    const std::string url = offer_url(port, i);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_multi_add_handle(multi.get(), h);
  }
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(connections));
  const auto start = Clock::now();
  int running = 1;
  while (running > 0 && curl_multi_perform(multi.get(), &running) == CURLM_OK)
    if (running > 0)
      curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  *answered = 0;
  for (auto& h : handles) {
    long status = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
    *answered += status == 200;
    curl_multi_remove_handle(multi.get(), h.get());
  }
  return elapsed;
}

struct Result {
  double keep_alive = 0;
  double burst20 = 0;
  double burst64 = 0;
  int answered20 = 0;
  int answered64 = 0;
};

Result measure(bool library_defaults) {
  MarketSettings settings;
  settings.library_defaults = library_defaults;
  MarketServer server(settings);
  const int port = server.bind(0);
  Result result;
  if (port <= 0)
    return result;
  std::thread serving([&server] { server.run(); });
  keep_alive_ms(port, 5); // warm up
  result.keep_alive = keep_alive_ms(port, 50);
  result.burst20 = burst_ms(port, 20, &result.answered20);
  result.burst64 = burst_ms(port, 64, &result.answered64);
  server.stop();
  serving.join();
  return result;
}

} // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const Result tuned = measure(false);
  const Result defaults = measure(true);
  std::printf("%-38s %12s %14s %8s\n", "measure", "tuned", "lib defaults", "ratio");
  std::printf("%-38s %10.2f ms %12.2f ms %7.1fx\n", "keep-alive request (one connection)",
              tuned.keep_alive, defaults.keep_alive, defaults.keep_alive / tuned.keep_alive);
  std::printf("%-38s %10.1f ms %12.1f ms %7.1fx  (answered %d / %d)\n",
              "burst of 20 connections, all answered", tuned.burst20, defaults.burst20,
              defaults.burst20 / tuned.burst20, tuned.answered20, defaults.answered20);
  std::printf("%-38s %10.1f ms %12.1f ms %7.1fx  (answered %d / %d)\n",
              "burst of 64 connections, all answered", tuned.burst64, defaults.burst64,
              defaults.burst64 / tuned.burst64, tuned.answered64, defaults.answered64);
  curl_global_cleanup();
  return tuned.answered64 == 64 ? 0 : 1;
}
