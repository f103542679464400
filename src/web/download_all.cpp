#include "web/download.h"
#include "web/host_pacer.h"
#include "web/retry.h"
#include "web/retry_after.h"
#include "web/transfer.h"
#include "web/transfer_session.h"
#include "web/url.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace kestrani {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPoll{50};

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load();
}

// One address of the batch.
struct Download {
  std::string target;
  int attempts = 0;             // attempts started so far
  Clock::time_point not_before; // when the next attempt may start
  bool has_turn = false;        // its host's turn is taken (see HostPacer)
  int waited_out = 0;           // Retry-After answers waited out
  std::string body_folder;      // where its body goes as it arrives; empty: memory
  bool done = false;
  FetchAttempt result;
  // The attempt in flight, if any.
  CurlEasy easy;
  std::unique_ptr<TransferResult> transfer;
};

class Batch {
public:
  Batch(const std::vector<std::string>& urls, const RetryHooks& hooks, int max_attempts,
        TransferSession& session)
      : hooks_(hooks), max_attempts_(max_attempts), session_(session), driver_(*session.driver()),
        multi_(driver_.multi()) {
    downloads_.resize(urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
      Download& d = downloads_[i];
      if (urls[i].empty() || has_line_break(urls[i])) {
        d.result = refused_attempt();
        d.done = true;
      } else {
        d.target = encode_blanks(urls[i]);
        if (hooks.body_folder)
          d.body_folder = hooks.body_folder(i);
      }
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { drop_all(); }

  bool prepared() { return headers_.append(kDownloadAccept); }

  // Runs every download to its end; false when the run was stopped.
  bool run() {
    while (true) {
      if (cancelled(hooks_.cancel))
        return false;
      if (!start_due())
        return false;
      if (all_done())
        return true;
      // With no free slot, or while paused, only the transfers in flight (or
      // a stop) can change anything: no reason to wake before the poll time.
      const bool may_start = in_flight_ < TransferSession::kMaxParallel && !paused();
      const auto wait = may_start ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::clamp<Clock::duration>(next_start() - Clock::now(),
                                                                    Clock::duration::zero(), kPoll))
                                  : kPoll;
      if (!driver_.step(wait))
        return false;
      collect_finished();
    }
  }

  std::vector<FetchAttempt> results() {
    std::vector<FetchAttempt> out;
    out.reserve(downloads_.size());
    for (Download& d : downloads_)
      out.push_back(std::move(d.result));
    return out;
  }

private:
  bool paused() const { return hooks_.paused && hooks_.paused(); }

  // Starts the attempts that are due, as far as the limit allows. While the
  // run is paused none starts; with nothing else in flight this waits at the
  // pause gate. False when the run was stopped.
  bool start_due() {
    const auto now = Clock::now();
    for (Download& d : downloads_) {
      if (in_flight_ >= TransferSession::kMaxParallel)
        break;
      if (d.done || d.easy || d.not_before > now)
        continue;
      if (paused() || (d.attempts > 0 && !hooks_.paused)) {
        if (in_flight_ > 0)
          break; // the ones in flight go on; this one starts after the pause
        if (hooks_.pass_gate && !hooks_.pass_gate())
          return false;
        if (cancelled(hooks_.cancel))
          return false;
      }
      if (!d.has_turn && hooks_.pacer && hooks_.pacer->rate() > 0) {
        d.has_turn = true;
        d.not_before = hooks_.pacer->reserve(url_host(d.target, /*keep_port=*/true), now);
        if (d.not_before > now)
          continue;
      }
      start(d);
    }
    return true;
  }

  void start(Download& d) {
    ++d.attempts;
    d.has_turn = false;
    d.transfer = std::make_unique<TransferResult>();
    d.transfer->stall_limit = std::chrono::seconds(kDownloadStallSeconds);
    d.transfer->body_folder = d.body_folder;
    d.easy = make_download_easy(d.target, headers_.get(), &session_);
    if (d.easy) {
      collect_response(d.easy.get(), d.transfer.get());
      curl_easy_setopt(d.easy.get(), CURLOPT_PRIVATE, &d);
      if (curl_multi_add_handle(multi_, d.easy.get()) == CURLM_OK) {
        ++in_flight_;
        return;
      }
      d.easy.reset();
    }
    // No handle to be had: an attempt that got no answer.
    finish(d, FetchAttempt{});
  }

  void collect_finished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE)
        continue;
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      Download* d = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &d);
      if (!d)
        continue;
      curl_multi_remove_handle(multi_, easy);
      --in_flight_;
      finish_response(easy, code, *d->transfer);
      FetchAttempt attempt;
      if (d->transfer->complete) {
        attempt = FetchAttempt{true, d->transfer->status, std::move(d->transfer->body), false};
        attempt.body_file = std::move(d->transfer->body_file);
      }
      if (attempt.complete && status_may_ask_to_wait(attempt.status))
        attempt.retry_after = parse_retry_after(d->transfer->header_block, std::time(nullptr));
      session_.keep_download_easy(std::move(d->easy));
      d->transfer.reset();
      finish(*d, std::move(attempt));
    }
  }

  // Keeps the attempt's outcome, or schedules the next attempt after its wait.
  void finish(Download& d, FetchAttempt attempt) {
    if (const auto wait = retry_after_wait(attempt);
        wait && hooks_.wait_out_retry_after && d.waited_out < kMaxRetryAfterWaits) {
      // Asked to come back later: no attempt of the ones for faults.
      ++d.waited_out;
      --d.attempts;
      d.not_before = Clock::now() + *wait;
      return;
    }
    const bool again = is_transient_failure(attempt) && d.attempts < max_attempts_ &&
                       static_cast<size_t>(d.attempts - 1) < hooks_.waits.size();
    if (again) {
      d.not_before = Clock::now() + hooks_.waits[static_cast<size_t>(d.attempts - 1)];
      return;
    }
    d.result = std::move(attempt);
    d.done = true;
  }

  bool all_done() const {
    return std::all_of(downloads_.begin(), downloads_.end(),
                       [](const Download& d) { return d.done; });
  }

  // The earliest time an attempt waiting for its turn may start; now or
  // earlier when one is due, far ahead when none waits.
  Clock::time_point next_start() const {
    Clock::time_point next = Clock::now() + kPoll;
    for (const Download& d : downloads_) {
      if (!d.done && !d.easy)
        next = std::min(next, d.not_before);
    }
    return next;
  }

  void drop_all() {
    for (Download& d : downloads_) {
      if (d.easy) {
        curl_multi_remove_handle(multi_, d.easy.get());
        session_.keep_download_easy(std::move(d.easy));
      }
    }
    in_flight_ = 0;
  }

  const RetryHooks& hooks_;
  const int max_attempts_;
  TransferSession& session_;
  MultiDriver& driver_;
  CURLM* const multi_;
  CurlHeaderList headers_;
  std::vector<Download> downloads_;
  int in_flight_ = 0;
};

} // namespace

std::vector<FetchAttempt> download_all(const std::vector<std::string>& urls,
                                       const RetryHooks& hooks, bool with_retries) {
  const int max_attempts = with_retries ? kMaxAttempts : 1;
  if (cancelled(hooks.cancel))
    return std::vector<FetchAttempt>(urls.size());
  if (!hooks.session || !hooks.session->driver()) {
    std::vector<FetchAttempt> results;
    results.reserve(urls.size());
    for (const std::string& url : urls) {
      results.push_back(with_retries ? download_with_retries(url, hooks)
                                     : download_attempt(url, hooks.cancel, hooks.session));
    }
    return results;
  }
  Batch batch(urls, hooks, max_attempts, *hooks.session);
  if (!batch.prepared() || !batch.run())
    return std::vector<FetchAttempt>(urls.size());
  return batch.results();
}

} // namespace kestrani
