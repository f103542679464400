#pragma once

#include "shell/market_launcher.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani::test {

// The counters of kestrani-market's /_stats, parsed.
//
//   MarketStats s = market.stats();
//   s.count("gw.localhost", "/openapi/param2/1/cn.alibaba.open/offer.get/1234567");
//   s.number("signature_failures");
//
// Paths and targets are as the request sent them (percent escapes kept, bytes
// outside printable ASCII shown as %XX); hosts are without port.
class MarketStats {
public:
  MarketStats() = default;
  explicit MarketStats(std::string json);

  // False when /_stats could not be fetched or read.
  bool valid() const { return valid_; }
  const std::string& json() const { return json_; }

  // Requests to host with this path (query left out).
  long long count(std::string_view host, std::string_view path) const;
  // Requests to host with this exact target (path and query).
  long long target_count(std::string_view host, std::string_view target) const;
  // All requests to host.
  long long host_count(std::string_view host) const;
  // The paths asked of host, with their counts.
  std::map<std::string, long long> paths(std::string_view host) const;
  // Every target (path and query) asked of host, with its count.
  std::map<std::string, long long> targets(std::string_view host) const;
  // Open-API requests naming this app key in their path.
  long long api_calls(std::string_view app_key) const;
  // A top-level counter: "requests", "signature_failures", "unknown_keys",
  // "quota_rejections", "unknown_offers", "bad_api_requests", "offers_served",
  // "picture_requests", "pictures_served", "picture_failures", "faults".
  long long number(std::string_view name) const;

  struct Node;

private:
  std::string json_;
  bool valid_ = false;
  std::shared_ptr<const Node> root_;
};

// Runs the built kestrani-market on a free loopback port for the lifetime of
// the object; the destructor stops it (SIGTERM, then waits). It also stops by
// itself when this process ends, even by a crash.
//
//   kestrani::test::MarketProcess market({"--credentials", "3", "--bad-credentials", "2"});
//   ASSERT_TRUE(market.running());
//   std::string config = market.host_url("config.localhost");  // http://config.localhost:PORT
class MarketProcess {
public:
  explicit MarketProcess(std::vector<std::string> extra_args = {});
  ~MarketProcess();
  MarketProcess(const MarketProcess&) = delete;
  MarketProcess& operator=(const MarketProcess&) = delete;

  // True once the simulator has said which port it listens on.
  bool running() const { return launcher_.running(); }
  int port() const { return launcher_.port(); }
  // "http://127.0.0.1:PORT"
  std::string base_url() const;
  // "http://" + host + ":PORT", e.g. host_url("gw.localhost").
  std::string host_url(std::string_view host) const;
  // "host:PORT", the form the endpoint settings take for host names.
  std::string host_port(std::string_view host) const;

  // GET market.localhost/_stats; an invalid MarketStats when that fails.
  MarketStats stats() const;
  // Raw JSON of /_stats ("" on failure).
  std::string stats_json() const;
  // POST market.localhost/_stats/reset: counters back to zero, and the flaky
  // pictures, the fault sequence and the quota windows start afresh.
  bool reset_stats() const;

  // Stops the simulator now (SIGTERM, then waits up to 10 s, then SIGKILL) and
  // returns its exit code (128 + signal when a signal ended it). Later calls
  // return the same code.
  int stop();

private:
  MarketLauncher launcher_;
};

// Sends one HTTP/1.0 request to 127.0.0.1:port with the given Host header and
// returns the body ("" on any failure); status (when given) gets the HTTP status.
std::string loopback_request(int port, std::string_view method, std::string_view host,
                             std::string_view target, int* status = nullptr);

} // namespace kestrani::test
