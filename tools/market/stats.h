#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kestrani::market {

// Named counters besides the per-host request counts.
enum class Counter {
  signature_failures,
  unknown_keys,
  quota_rejections,
  unknown_offers,
  bad_api_requests,
  offers_served,
  picture_requests,
  pictures_served,
  picture_failures,
  faults,
  verification_pages
};

// What the simulator has been asked, for /_stats. Thread-safe.
class Stats {
public:
  // One request: host without port, the raw target as it came (path and query)
  // and the client's port, which tells its connection from the others.
  void record_request(std::string_view host, std::string_view target, int client_port);
  void add(Counter counter);
  void record_api_key(std::string_view app_key);
  // Forgets every count and hands the memory back to the system.
  void reset();

  // The JSON document of /_stats, keys sorted, so equal counts give equal text.
  std::string to_json() const;

  // The key bytes kept by name (hosts, paths, targets, keys) before further
  // new names are counted together under kOtherKey: a client sending ever
  // new targets must not grow the simulator without end.
  static constexpr size_t kMaxKeyBytes = 4u << 20;
  static constexpr std::string_view kOtherKey = "(other)";

private:
  // Adds one to key's count in counts, or to kOtherKey's once the names kept
  // have reached kMaxKeyBytes.
  template <typename Counts>
  auto& entry(std::map<std::string, Counts>& counts, const std::string& key);

  struct HostCounts {
    long long requests = 0;
    std::map<std::string, long long> paths;
    std::map<std::string, long long> targets;
  };
  mutable std::mutex mutex_;
  long long requests_ = 0;
  std::set<int> client_ports_; // one per connection the counted requests came on
  std::map<std::string, HostCounts> hosts_;
  std::map<std::string, long long> api_keys_;
  std::map<Counter, long long> counters_;
  size_t key_bytes_ = 0;
};

// Makes a raw target safe to show as a JSON key: bytes outside printable ASCII
// become %XX (upper-case hex); existing escapes stay as they came.
std::string printable_target(std::string_view target);

} // namespace kestrani::market
