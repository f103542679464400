#pragma once

#include <curl/curl.h>

#include <memory>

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
  CURLM* multi() const { return multi_.get(); }

private:
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  std::unique_ptr<CURLM, MultiDeleter> multi_;
};

} // namespace kestrani
