#pragma once

#include "web/curl_handles.h"
#include "web/multi_driver.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace kestrani {

// One worker's connections: a libcurl multi handle whose connection cache keeps
// the connections of finished requests open, so that the next request to the
// same host reuses one instead of connecting again. Used by one thread at a
// time; every request and download may take one (see WebFetchOptions::session,
// RetryHooks::session).
class TransferSession {
public:
  // Most transfers the session runs at once, and most idle connections it keeps.
  static constexpr int kMaxParallel = 16;

  TransferSession();
  ~TransferSession();
  TransferSession(const TransferSession&) = delete;
  TransferSession& operator=(const TransferSession&) = delete;

  // Null when libcurl could not make the handle; requests then run without it.
  CURLM* multi() const { return driver_.multi(); }
  // What runs the handle's transfers (see MultiDriver).
  MultiDriver* driver() { return driver_.multi() ? &driver_ : nullptr; }

  // A picture download's easy handle, detached from the multi handle, kept for
  // the next download (see make_download_easy): making and freeing a handle,
  // with its receive buffer, for every picture costs more than the reuse.
  // Only handles made by make_download_easy with this session come here: they
  // never carry cookies or credentials, and the next download keeps their settings.
  void keep_download_easy(CurlEasy easy);
  // A kept download handle, or null when none is left.
  CurlEasy take_download_easy();

private:
  std::vector<CurlEasy> idle_downloads_;
  MultiDriver driver_; // released before the idle handles
};

} // namespace kestrani
