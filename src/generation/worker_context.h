#pragma once

#include "core/app_state.h"
#include "core/clock.h"
#include "generation/generation_fetch.h"
#include "generation/package_file.h"
#include "generation/run_log.h"
#include "regex/regex_matcher.h"
#include "web/transfer_session.h"
#include "xml/xml_tree.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// What every step of a generation worker reads besides its own context: the
// shared state, the clock, the run's size, its stop hooks and where its
// requests go.
struct RunEnvironment {
  AppState& state;
  const Clock& clock;
  std::string api_gateway_host; // host[:port] of the open-API gateway
  int total = 0;
  const std::atomic<bool>* cancel = nullptr; // the run's cancellation flag
  std::function<bool()> pass_gate;           // waits while paused; false once stopped
  GenerationFetch* fetch = nullptr;          // where requests go; the web when null
  // Every credential was refused for its call limit: pauses the run for wait
  // (telling the user when it goes on) and waits at the gate; false once the
  // run was stopped. When empty, the worker only waits.
  std::function<bool(std::chrono::seconds wait)> wait_out_call_limit{};

  // Waits at the pause gate; false when the run was stopped.
  bool may_go_on() const {
    if (pass_gate)
      return pass_gate();
    return !(cancel && cancel->load());
  }
  bool stopped() const { return cancel && cancel->load(); }
  void log(std::string_view message) const { RunLog{state, clock}.append(message); }
  GenerationFetch& fetcher() const { return fetch ? *fetch : web_generation_fetch(); }
  bool call_limit_pause(std::chrono::seconds wait) const {
    if (wait_out_call_limit)
      return wait_out_call_limit(wait);
    return wait_unless_cancelled(wait, cancel) && may_go_on();
  }
};

// One worker's own state, never shared: its number, its place in the credential
// ring, its current item and the objects it reuses for every item.
struct WorkerContext {
  int worker_number = 0;    // 1 to 5, in start order
  int credential_index = 0; // 1-based ring entry in use; 0 before the first item
  int retries = 0;          // retries spent on the current item
  int item_number = 0;      // the current (or last) claim; 0 before the first
  XmlTree xml;              // the current item's answer
  RegexMatcher picture_matcher;
  RegexMatcher cjk_matcher;
  OfferRow row; // the current item's values
  // Until when each ring entry (by index - 1) stands refused for its call
  // limit, as the gateway said: the worker does not ask with it before then.
  std::vector<std::chrono::steady_clock::time_point> refused_until;
  // The worker's connections, kept open from one request to the next; null in
  // the one-at-a-time configuration (every request connects anew).
  std::unique_ptr<TransferSession> session;
};

} // namespace kestrani
