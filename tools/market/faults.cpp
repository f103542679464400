/*
 * Turns a seed and a request's identity into a repeatable delay and fault, and lets waiting
 * threads be woken for shutdown. A decision takes the next count for its host and target, makes a
 * fresh generator from seed, key and count, and draws jitter, roll and kind in that order. The
 * counts and the stop flag each have their own mutex, held only briefly, so several threads may
 * call in.
 */
#include "market/faults.h"

#include "market/det_random.h"

namespace kestrani::market {

long long RequestCounter::next(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  if (it == counts_.end())
    it = counts_.emplace(std::string(key), 0).first;
  return ++it->second;
}

void RequestCounter::reset() {
  std::lock_guard lock(mutex_);
  counts_.clear();
}

FaultDecision FaultPlan::decide(std::string_view host, std::string_view target,
                                bool faults_allowed) {
  // With nothing configured the request is not even counted.
  if (settings_.rate <= 0 && settings_.latency_ms <= 0 && settings_.jitter_ms <= 0)
    return {};
  std::string key(host);
  key += '\n';
  key += target;
  const long long n = counter_.next(key);
  DetRandom random(settings_.seed, key + "\n" + std::to_string(n));
  FaultDecision decision;
  decision.delay = std::chrono::milliseconds(settings_.latency_ms);
  // Without jitter no value is drawn here, so switching jitter on shifts the draws that pick the
  // fault.
  if (settings_.jitter_ms > 0)
    decision.delay += std::chrono::milliseconds(random.between(0, settings_.jitter_ms));
  const double roll = random.unit();
  if (faults_allowed && roll < settings_.rate) {
    static const std::vector<FaultKind> kAll = {FaultKind::reset, FaultKind::stall,
                                                FaultKind::truncate, FaultKind::server_error};
    const auto& kinds = settings_.kinds.empty() ? kAll : settings_.kinds;
    decision.fault = kinds[random.below(kinds.size())];
  }
  return decision;
}

std::optional<FaultKind> fault_kind_named(std::string_view name) {
  if (name == "reset")
    return FaultKind::reset;
  if (name == "stall")
    return FaultKind::stall;
  if (name == "truncate")
    return FaultKind::truncate;
  if (name == "500" || name == "server_error")
    return FaultKind::server_error;
  return std::nullopt;
}

bool StopLatch::wait_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate's result is negated: true means the full time passed.
  return !cv_.wait_for(lock, duration, [this] { return stopped_; });
}

void StopLatch::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return stopped_; });
}

void StopLatch::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

bool StopLatch::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

} // namespace kestrani::market
