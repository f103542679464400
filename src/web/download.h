#pragma once

#include "core/bytes.h"
#include "web/curl_handles.h"
#include "web/web_fetch.h"

#include <atomic>
#include <string>
#include <string_view>

namespace kestrani {

class TransferSession;

// A download in which no byte moves for this long has stalled.
inline constexpr int kDownloadStallSeconds = 15;
// No download takes longer than this in all, however slowly its bytes trickle in.
inline constexpr int kDownloadLimitSeconds = 60;

// Downloads one file (a picture) with a plain GET carrying "Accept: */*", and
// tells what came back: complete = false for a failure, a stalled or overlong
// transfer and an abort. The address is sent as given: a caller with non-ASCII
// characters in it encodes them first. cancel is the abort hook: when it
// becomes true, a transfer in flight ends within about 100 ms; when it is true
// already, nothing is sent. Without a session the request is HTTP/1.0 on a
// connection of its own; with one it is HTTP/1.1 on a connection the session
// keeps open (or one it kept from an earlier request).
FetchAttempt download_attempt(std::string_view url, const std::atomic<bool>* cancel = nullptr,
                              TransferSession* session = nullptr);

// The easy handle of one download to target (blanks already encoded), with its
// time limits and the given header list; its response callbacks are not set
// (the stall limit goes with them: kDownloadStallSeconds).
// With a session it is HTTP/1.1 on a kept connection, and one of the session's
// kept download handles when it has one (hand it back with
// TransferSession::keep_download_easy once detached). Null when libcurl fails.
CurlEasy make_download_easy(const std::string& target, curl_slist* headers,
                            TransferSession* session);

// How many bytes libcurl reads at once for a picture on a kept connection
// (the default: kPictureReadBytes). Every picture in flight holds a buffer of
// this size; larger reads take fewer calls and wake-ups. Set before the first
// download: handles already made keep theirs. Limited to 1 KiB to 512 KiB, the
// range libcurl takes.
inline constexpr long kPictureReadBytes = 128 * 1024;
void set_picture_read_bytes(long bytes);
long picture_read_bytes();

// The header lines of every download.
inline constexpr const char* kDownloadAccept = "Accept: */*";

// download_attempt's bytes; any failure and an HTTP status of 400 or more give
// empty bytes.
Bytes download_bytes(std::string_view url, const std::atomic<bool>* cancel = nullptr);

} // namespace kestrani
