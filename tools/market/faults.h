#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani::market {

// Counts requests per key, so that the n-th request for the same thing can
// be told apart from the first however requests interleave. Thread-safe.
class RequestCounter {
public:
  // The new count for key: 1 for its first request.
  long long next(std::string_view key);
  void reset();

private:
  std::mutex mutex_;
  std::map<std::string, long long, std::less<>> counts_;
};

enum class FaultKind { none, reset, stall, truncate, server_error };

struct FaultSettings {
  uint64_t seed = 0;
  double rate = 0;    // share of answers that are faults, 0..1
  int latency_ms = 0; // added to every answer
  int jitter_ms = 0;  // up to this much more, chosen by the seed
  // The kinds a fault is chosen from; empty means all four.
  std::vector<FaultKind> kinds;
};

// "reset", "stall", "truncate", "500" (or "server_error"); nullopt otherwise.
std::optional<FaultKind> fault_kind_named(std::string_view name);

struct FaultDecision {
  FaultKind fault = FaultKind::none;
  std::chrono::milliseconds delay{0};
};

// Decides delay and fault of each answer from the seed, the host, the target
// and how many times that target has been asked for: the same requests give
// the same faults, whatever their order across targets.
class FaultPlan {
public:
  explicit FaultPlan(FaultSettings settings) : settings_(settings) {}
  FaultDecision decide(std::string_view host, std::string_view target, bool faults_allowed);
  // Starts every target's request count afresh.
  void reset() { counter_.reset(); }
  const FaultSettings& settings() const { return settings_; }

private:
  FaultSettings settings_;
  RequestCounter counter_;
};

// A wait that ends early once stop() is called: delays and stalls must not
// hold up a clean shutdown.
class StopLatch {
public:
  // False when stopped before the time ran out.
  bool wait_for(std::chrono::milliseconds duration);
  // Until stop().
  void wait();
  void stop();
  bool stopped() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

} // namespace kestrani::market
