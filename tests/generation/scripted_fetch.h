#pragma once

#include "core/bytes.h"
#include "generation/generation_fetch.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kestrani::test {

// A complete answer with this status and body.
FetchAttempt answered(long status, Bytes body = {});
// The answer of a request that reached nothing (no connection, a reset).
FetchAttempt no_answer();

// The generation's requests answered from a script instead of the network.
// Each call is remembered in order, one text per call:
//   "offer URL"                        an offer request
//   "first URL", "again URL"           one picture, by round
//   "together first URL URL ..."       several pictures at once (also "together again")
// An address answers with its scripted attempts one per request, the last one
// for every request after it; an address without a script reaches nothing.
// As on the web, a call made after the run was stopped sends nothing (and is
// not remembered) and a call during which it was stopped gives no answer.
// Safe to use from several workers at once.
class ScriptedFetch final : public GenerationFetch {
public:
  void script(const std::string& url, std::vector<FetchAttempt> attempts);
  // Called with the address while a request for it is in flight (on the
  // caller's thread, after it was remembered).
  void on_request(std::function<void(const std::string& url)> action);
  // Requests for the address stay in flight until release().
  void hold(const std::string& url);
  void release();
  // Waits until a request for the address is in flight; false when the
  // deadline passed first.
  bool wait_for_request(const std::string& url, std::chrono::milliseconds deadline);

  std::vector<std::string> calls() const;
  // Whether each call came with the worker's session, in the order of calls().
  std::vector<bool> sessions() const;

  FetchAttempt request_offer(const std::string& url, const RetryHooks& hooks) override;
  FetchAttempt download_picture(const std::string& url, PictureRound round,
                                const RetryHooks& hooks) override;
  std::vector<FetchAttempt> download_pictures(const std::vector<std::string>& urls,
                                              PictureRound round, const RetryHooks& hooks) override;

private:
  // Remembers the call and takes each address's next answer.
  std::vector<FetchAttempt> begin(const std::string& call, const std::vector<std::string>& urls,
                                  const RetryHooks& hooks);
  // Runs the action and the hold for each address; no answers when the run was
  // stopped meanwhile.
  std::vector<FetchAttempt> finish(const std::vector<std::string>& urls,
                                   std::vector<FetchAttempt> answers, const RetryHooks& hooks);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::vector<FetchAttempt>> scripts_;
  std::map<std::string, size_t> asked_;
  std::vector<std::string> calls_;
  std::vector<bool> sessions_;
  std::vector<std::string> in_flight_;
  std::function<void(const std::string&)> action_;
  std::vector<std::string> held_;
  bool released_ = false;
};

} // namespace kestrani::test
