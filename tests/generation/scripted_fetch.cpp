/*
 * Answers picture and offer requests from scripts held in memory, so tests can control their
 * timing. Each request first checks for a stop, then begin records it, picks the answers and marks
 * the addresses in flight, and finish runs the test's action, waits on held addresses and clears
 * the marks. One mutex guards the shared state, and one condition variable wakes both tests
 * waiting for a request and requests waiting for release.
 */
#include "scripted_fetch.h"

#include <algorithm>

namespace kestrani::test {
namespace {

// Without a cancel flag in the hooks, a request counts as not stopped.
bool stopped(const RetryHooks& hooks) {
  return hooks.cancel && hooks.cancel->load();
}

const char* round_name(PictureRound round) {
  return round == PictureRound::First ? "first" : "again";
}

// How long a held request waits for its release at most: a test that forgets
// to release fails instead of hanging.
constexpr std::chrono::seconds kHoldLimit{30};

} // namespace

FetchAttempt answered(long status, Bytes body) {
  FetchAttempt attempt;
  attempt.complete = true;
  attempt.status = status;
  attempt.body = std::move(body);
  return attempt;
}

FetchAttempt no_answer() {
  return {};
}

// Replaces the script but keeps the count of requests made: after two requests, a new script of
// three continues with its third attempt.
void ScriptedFetch::script(const std::string& url, std::vector<FetchAttempt> attempts) {
  std::lock_guard lock(mutex_);
  scripts_[url] = std::move(attempts);
}

void ScriptedFetch::on_request(std::function<void(const std::string& url)> action) {
  std::lock_guard lock(mutex_);
  action_ = std::move(action);
}

void ScriptedFetch::hold(const std::string& url) {
  std::lock_guard lock(mutex_);
  held_.push_back(url);
}

// The flag is not set back, so a hold placed after this no longer blocks.
void ScriptedFetch::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

// The predicate is tested before waiting, so a request already in flight counts at once. One that
// has finished does not, which is why a hold on the address makes this dependable.
bool ScriptedFetch::wait_for_request(const std::string& url, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] {
    return std::find(in_flight_.begin(), in_flight_.end(), url) != in_flight_.end();
  });
}

std::vector<std::string> ScriptedFetch::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<bool> ScriptedFetch::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

std::vector<FetchAttempt> ScriptedFetch::begin(const std::string& call,
                                               const std::vector<std::string>& urls,
                                               const RetryHooks& hooks) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
  sessions_.push_back(hooks.session != nullptr);
  std::vector<FetchAttempt> answers;
  for (const std::string& url : urls) {
    const auto script = scripts_.find(url);
    // Counts from zero, also for addresses without a script. With two attempts, requests 0, 1, 2
    // take entries 0, 1, 1.
    const size_t asked = asked_[url]++;
    // The empty check also keeps size() - 1 below from wrapping around.
    if (script == scripts_.end() || script->second.empty())
      answers.push_back(no_answer());
    else
      answers.push_back(script->second[std::min(asked, script->second.size() - 1)]);
  }
  // An address asked by two workers at once is listed twice, one entry per request.
  in_flight_.insert(in_flight_.end(), urls.begin(), urls.end());
  changed_.notify_all();
  return answers;
}

std::vector<FetchAttempt> ScriptedFetch::finish(const std::vector<std::string>& urls,
                                                std::vector<FetchAttempt> answers,
                                                const RetryHooks& hooks) {
  std::function<void(const std::string&)> action;
  {
    std::lock_guard lock(mutex_);
    // Copied so that it runs without the lock; an action calling release() or calls() would
    // otherwise block on the mutex its own thread holds.
    action = action_;
  }
  for (const std::string& url : urls) {
    if (action)
      action(url);
    // Taken anew for each address and given up during the wait, so release() and other workers can
    // proceed.
    std::unique_lock lock(mutex_);
    if (std::find(held_.begin(), held_.end(), url) != held_.end())
      changed_.wait_for(lock, kHoldLimit, [this] { return released_; });
  }
  {
    std::lock_guard lock(mutex_);
    // Removes one entry per address, leaving another worker's request for it in flight. The search
    // succeeds because begin added the same addresses.
    for (const std::string& url : urls)
      in_flight_.erase(std::find(in_flight_.begin(), in_flight_.end(), url));
  }
  // A stop aborts whatever is in flight.
  if (stopped(hooks))
    return std::vector<FetchAttempt>(urls.size());
  return answers;
}

FetchAttempt ScriptedFetch::request_offer(const std::string& url, const RetryHooks& hooks) {
  if (stopped(hooks))
    return {};
  // begin runs first, as an argument. front() is valid even after a stop, since finish returns one
  // attempt per address either way.
  return finish({url}, begin("offer " + url, {url}, hooks), hooks).front();
}

FetchAttempt ScriptedFetch::download_picture(const std::string& url, PictureRound round,
                                             const RetryHooks& hooks) {
  if (stopped(hooks))
    return {};
  return finish({url}, begin(std::string(round_name(round)) + " " + url, {url}, hooks), hooks)
      .front();
}

std::vector<FetchAttempt> ScriptedFetch::download_pictures(const std::vector<std::string>& urls,
                                                           PictureRound round,
                                                           const RetryHooks& hooks) {
  // Still one attempt per address, so callers can match results to urls by position.
  if (stopped(hooks))
    return std::vector<FetchAttempt>(urls.size());
  std::string call = std::string("together ") + round_name(round);
  for (const std::string& url : urls)
    call += " " + url;
  return finish(urls, begin(call, urls, hooks), hooks);
}

} // namespace kestrani::test
