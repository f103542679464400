/*
 * Asks for a list of remembered offers again on several threads and judges each answer against its
 * snapshot. start() resets the shared state and launches the workers, which draw target indexes
 * from one atomic counter, fetch with fetch_offer and store their outcome at the target's own
 * index. Outcomes, the pause notice and the count of live workers are shared under mutex_, while
 * cancel_ ends the loops early. Observers are called without the mutex held, so they may call back
 * into the getters that lock it.
 */
#include "generation/offer_watch.h"
#include "core/worker_priority.h"

#include "generation/offer_request.h"
#include "generation/offer_snapshot.h"
#include "generation/worker_context.h"
#include "web/retry.h"

namespace kestrani {
namespace {

// The gateway's answer for an offer that does not exist (or no longer does).
constexpr std::string_view kOfferNotFoundCode = "OfferNotFound";
constexpr std::string_view kErrorCodePath = "@1/error_code";

} // namespace

OfferWatch::OfferWatch(AppState& state, WatchSettings settings, const Clock& clock)
    : state_(state), settings_(std::move(settings)), clock_(clock) {}

// Cancelling first keeps the join from lasting until every remaining target is fetched. The
// threads use this object's members and must end before those go.
OfferWatch::~OfferWatch() {
  stop();
  join_all();
}

void OfferWatch::set_progress_observer(ProgressObserver observer) {
  observer_ = std::move(observer);
}

void OfferWatch::set_notice_observer(NoticeObserver observer) {
  notice_observer_ = std::move(observer);
}

bool OfferWatch::running() const {
  std::lock_guard lock(mutex_);
  return live_workers_ > 0;
}

int OfferWatch::total() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(outcomes_.size());
}

std::string OfferWatch::pause_notice() const {
  std::lock_guard lock(mutex_);
  return notice_;
}

bool OfferWatch::start(std::vector<WatchTarget> targets) {
  if (running())
    return false;
  // Threads of an ended watch stay joinable until joined here, and clearing a joinable std::thread
  // would terminate the program.
  join_all();
  targets_ = std::move(targets);
  next_ = 0;
  done_ = 0;
  cancel_ = false;
  {
    std::lock_guard lock(mutex_);
    outcomes_.assign(targets_.size(), std::nullopt);
    notice_.clear();
    // Set before any thread exists, so running() and wait_until_ended() cannot take a watch whose
    // threads are still starting for an ended one.
    live_workers_ = std::max(1, settings_.workers);
  }
  for (int n = 1; n <= std::max(1, settings_.workers); ++n)
    threads_.emplace_back([this, n] {
      lower_worker_priority();
      worker(n);
    });
  return true;
}

void OfferWatch::stop() {
  cancel_ = true;
}

bool OfferWatch::wait_until_ended(std::chrono::milliseconds deadline) {
  {
    // The count reaches zero just before the last thread returns; the join afterwards covers that
    // remainder.
    std::unique_lock lock(mutex_);
    if (!ended_.wait_for(lock, deadline, [this] { return live_workers_ == 0; }))
      return false;
  }
  join_all();
  return true;
}

void OfferWatch::join_all() {
  for (std::thread& thread : threads_)
    if (thread.joinable())
      thread.join();
  threads_.clear();
}

std::vector<WatchOutcome> OfferWatch::outcomes() const {
  std::lock_guard lock(mutex_);
  std::vector<WatchOutcome> all;
  all.reserve(outcomes_.size());
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    // An empty slot is a target no worker has judged yet, so calling this during a run reports
    // those as not answered.
    if (outcomes_[i])
      all.push_back(*outcomes_[i]);
    else
      all.push_back(judge_offer(targets_[i], std::nullopt, false));
  }
  return all;
}

bool OfferWatch::pause_for_call_limit(std::chrono::seconds wait) {
  const std::string notice = call_limit_notice(local_time_after(clock_.now_local(), wait));
  {
    std::lock_guard lock(mutex_);
    notice_ = notice;
  }
  if (notice_observer_)
    notice_observer_();
  const bool went_on = wait_unless_cancelled(wait, &cancel_);
  bool cleared = false;
  {
    std::lock_guard lock(mutex_);
    // Several workers may pause at once and the latest notice replaces the others. A worker clears
    // the notice only while it still shows its own text, so a shorter pause does not wipe the text
    // of a longer one.
    cleared = notice_ == notice;
    if (cleared)
      notice_.clear();
  }
  if (cleared && notice_observer_)
    notice_observer_();
  return went_on && !cancel_.load();
}

void OfferWatch::worker(int worker_number) {
  const int total = static_cast<int>(targets_.size());
  RunEnvironment env{state_,         clock_,   settings_.api_gateway_host,
                     total,          &cancel_, [this] { return !cancel_.load(); },
                     settings_.fetch};
  env.wait_out_call_limit = [this](std::chrono::seconds wait) {
    return pause_for_call_limit(wait);
  };
  const int ring_size = static_cast<int>(state_.credentials().size());
  WorkerContext w;
  w.worker_number = worker_number;
  w.session = std::make_unique<TransferSession>();
  while (!cancel_.load()) {
    // Each index is handed out once, so no two workers judge the same target. The counter runs
    // past total as each worker draws its last, unused index.
    const int index = next_.fetch_add(1);
    if (index >= total)
      break;
    const WatchTarget& target = targets_[static_cast<size_t>(index)];
    std::optional<WatchOutcome> outcome;
    if (!target.snapshot) {
      outcome = judge_offer(target, std::nullopt, false);
    } else {
      w.item_number = index + 1;
      // Moves on one ring entry per item to spread the calls over the credentials; after a give-up
      // left 0, this yields 1.
      w.credential_index = next_credential_index(w.credential_index, ring_size);
      w.row = OfferRow{};
      w.row.offer_id = target.offer_id;
      const OfferAnswer answer = fetch_offer(w, env);
      if (answer == OfferAnswer::Stopped)
        break; // left unjudged: "not answered"
      if (answer == OfferAnswer::NoAnswer) {
        outcome = judge_offer(target, std::nullopt, false);
      } else {
        // Only the not-found code counts as a missing offer. Another error answer without a
        // subject gives no snapshot and is judged with the same arguments as no answer at all.
        const bool missing = w.xml.get_text(kErrorCodePath) == kOfferNotFoundCode;
        outcome = judge_offer(target, missing ? std::nullopt : read_offer_snapshot(w.xml), missing);
      }
    }
    {
      std::lock_guard lock(mutex_);
      outcomes_[static_cast<size_t>(index)] = std::move(outcome);
    }
    // Counted after the outcome is stored, so an observer told of this item already finds it in
    // outcomes().
    const int done = done_.fetch_add(1) + 1;
    if (observer_)
      observer_(done, total);
  }
  std::lock_guard lock(mutex_);
  if (--live_workers_ == 0)
    ended_.notify_all();
}

} // namespace kestrani
