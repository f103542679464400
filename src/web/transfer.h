#pragma once

#include "core/bytes.h"
#include "core/file_io.h"

#include "web/multi_driver.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace kestrani {

// What one transfer brought back.
struct TransferResult {
  // libcurl finished the whole exchange without error (any HTTP status).
  bool complete = false;
  // Status of the final response; 0 when none arrived.
  long status = 0;
  Bytes body;
  // When body_folder is not empty, the body goes to a file in that folder as it
  // arrives (body_file, made at its first byte) instead of into body: memory
  // then holds no more than a read's worth of any body. While too many such
  // files are open in the process, a body goes to memory as before.
  // An error page (a status of 300 or more) stays in memory: no caller keeps it,
  // and a file made and dropped for it costs the file system more than the bytes.
  std::string body_folder;
  std::shared_ptr<PendingFile> body_file;
  // The status line of the response under way, as its header says (0 before it).
  long header_status = 0;
  // The final response's status line and header lines, each ending with "\r\n"
  // (responses before a redirect or a "100 Continue" are dropped).
  std::string header_block;
  // The length the final response announced (0 when none); only a hint for
  // reserving the body.
  unsigned long long expected_bytes = 0;
  // Requests sent for this transfer, and whether the last one got a status line.
  int requests_sent = 0;
  bool answered = false;
  // When positive: the transfer fails once no byte has arrived for this long
  // (counted from its start, then from the last byte received).
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_byte{};
};

// A body larger than this is refused (the transfer fails): pages and pictures
// are far smaller, and a server must not be able to exhaust memory.
inline constexpr size_t kMaxBodyBytes = 64u * 1024u * 1024u;

// Points the handle's write and header callbacks at result, which must
// outlive the transfer. With result->stall_limit set, a progress callback
// ends the transfer once no byte has arrived for that long. libcurl's own
// low-speed limit is not used for this: it averages the speed over the last
// few seconds, so a body that stops after a burst is cut seconds late.
void collect_response(CURL* easy, TransferResult* result);

// What the finished transfer brought: its status, and for a failure (code not
// CURLE_OK) an incomplete result without body, body file or headers (a body
// file dropped unnamed leaves nothing behind).
void finish_response(CURL* easy, CURLcode code, TransferResult& result);

// Runs the prepared easy handle to its end, collecting the response. The
// handle's write and header callbacks are set here. cancel (may be null) is
// tested at least every 50 ms; when it becomes true the transfer is dropped
// and the result is incomplete. With a driver (may be null) the transfer goes
// through its multi handle, so that its connection stays in that handle's
// cache for the next request; without one it gets a multi handle of its own.
// stall is the result's stall_limit (zero: none).
TransferResult run_transfer(CURL* easy, const std::atomic<bool>* cancel,
                            MultiDriver* driver = nullptr, std::chrono::milliseconds stall = {});

} // namespace kestrani
