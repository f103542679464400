#pragma once

#include "web/retry.h"
#include "web/web_fetch.h"

#include <string>
#include <vector>

namespace kestrani {

// Which download of a picture: the first (asked again after failures that may
// pass), or the one further attempt of failure mode 3.
enum class PictureRound { First, Again };

// Where a generation worker's requests go: the offer request to the open API
// and every picture download, whether fetched ahead with the item's other
// pictures or when its step needs it. The run uses web_generation_fetch();
// tests put a stand-in here to drive the steps without a server.
//
// Every call honours the hooks as the web functions named below do: the stop
// flag ends it (an incomplete attempt), the pause gate is passed before each
// retry, and the session's connections are used when there is one. Called from
// every worker of a run at once.
class GenerationFetch {
public:
  virtual ~GenerationFetch() = default;

  // The signed offer request (fetch_with_retries).
  virtual FetchAttempt request_offer(const std::string& url, const RetryHooks& hooks) = 0;
  // One picture: download_with_retries for the first round, a single
  // download_attempt for the second.
  virtual FetchAttempt download_picture(const std::string& url, PictureRound round,
                                        const RetryHooks& hooks) = 0;
  // Several pictures at once, in the order of the addresses (download_all, one
  // attempt each for the second round).
  virtual std::vector<FetchAttempt> download_pictures(const std::vector<std::string>& urls,
                                                      PictureRound round,
                                                      const RetryHooks& hooks) = 0;
};

// The web: the open-API gateway and the picture hosts, through libcurl.
GenerationFetch& web_generation_fetch();

} // namespace kestrani
