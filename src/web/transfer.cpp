#include "web/transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/resource.h>

namespace kestrani {
namespace {

constexpr int kPollMilliseconds = 50;

// The value of a Content-Length line; 0 for any other line.
unsigned long long content_length(std::string_view line) {
  constexpr std::string_view kName = "content-length:";
  if (line.size() <= kName.size())
    return 0;
  for (size_t i = 0; i < kName.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i])
      return 0;
  }
  return std::strtoull(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
}

// How many body files may be open at once in the process: each holds a
// descriptor until its picture is named, and the connections need theirs.
int max_body_files() {
  static const int most = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      return 1024;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 4, 4096));
  }();
  return most;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* result = static_cast<TransferResult*>(user);
  const size_t length = size * count;
  result->last_byte = std::chrono::steady_clock::now();
  if (!result->body_folder.empty() && result->header_status >= 200 && result->header_status < 300 &&
      (result->body_file ||
       (result->body.empty() && PendingFile::open_count() < max_body_files()))) {
    if (!result->body_file)
      result->body_file = std::make_shared<PendingFile>(result->body_folder);
    if (result->body_file->size() + length > kMaxBodyBytes)
      return 0; // makes libcurl fail the transfer; the file goes with the result
    // A file that cannot be written keeps its reason for the caller, who names
    // the failure with the picture's path; the bytes are still taken.
    result->body_file->append(data, length);
    return length;
  }
  if (result->body.size() + length > kMaxBodyBytes)
    return 0; // makes libcurl fail the transfer
  if (result->body.empty() && result->expected_bytes > length &&
      result->expected_bytes <= kMaxBodyBytes) {
    // One allocation for the whole body instead of a copy at every doubling.
    result->body.reserve(result->expected_bytes);
  }
  result->body.append(data, length);
  return length;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* result = static_cast<TransferResult*>(user);
  const size_t length = size * count;
  result->last_byte = std::chrono::steady_clock::now();
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim answer): keep only the last.
    result->header_block.clear();
    result->expected_bytes = 0;
    result->answered = true;
    // "HTTP/1.1 200 OK": the number after the first blank.
    const size_t blank = line.find(' ');
    result->header_status =
        blank == std::string_view::npos
            ? 0
            : std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
  }
  if (line != "\r\n" && line != "\n")
    result->header_block.append(line);
  if (const unsigned long long announced = content_length(line))
    result->expected_bytes = announced;
  return length;
}

// Detaches the easy handle from the multi handle before either is released.
class MultiAttachment {
public:
  MultiAttachment(CURLM* multi, CURL* easy)
      : multi_(multi), easy_(easy), attached_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
  ~MultiAttachment() {
    if (attached_)
      curl_multi_remove_handle(multi_, easy_);
  }
  MultiAttachment(const MultiAttachment&) = delete;
  MultiAttachment& operator=(const MultiAttachment&) = delete;
  bool attached() const { return attached_; }

private:
  CURLM* multi_;
  CURL* easy_;
  bool attached_;
};

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load();
}

// Called before each request of the transfer goes out. libcurl sends the first
// request again by itself when the kept-alive connection it went on died
// before any answer; that would be an attempt the retry layer neither counts
// nor waits for (a server that resets connections would be asked twice as
// often), so the transfer fails instead and the retry layer decides. Requests
// after an answer follow a redirect, and are left to libcurl as before.
int on_request(void* user, char*, char*, int, int) {
  auto* result = static_cast<TransferResult*>(user);
  if (result->requests_sent == 1 && !result->answered)
    return CURL_PREREQFUNC_ABORT;
  ++result->requests_sent;
  result->answered = false;
  return CURL_PREREQFUNC_OK;
}

// libcurl calls this at least once a second while the transfer lives, and
// after every read.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* result = static_cast<const TransferResult*>(user);
  return std::chrono::steady_clock::now() - result->last_byte > result->stall_limit ? 1 : 0;
}

} // namespace

void collect_response(CURL* easy, TransferResult* result) {
  result->last_byte = std::chrono::steady_clock::now();
  if (result->stall_limit.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, result);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  } else {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &on_request);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, result);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, result);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, result);
}

void finish_response(CURL* easy, CURLcode code, TransferResult& result) {
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
  result.complete = code == CURLE_OK;
  // The body's last bytes go to its file now: its buffer is not held while
  // the item's other pictures come in.
  if (result.complete && result.body_file)
    result.body_file->flush();
  if (!result.complete) {
    result.body.clear();
    result.body_file.reset();
    result.header_block.clear();
  }
}

TransferResult run_transfer(CURL* easy, const std::atomic<bool>* cancel, MultiDriver* driver,
                            std::chrono::milliseconds stall) {
  TransferResult result;
  result.stall_limit = stall;
  collect_response(easy, &result);
  if (cancelled(cancel))
    return result;

  // The multi interface lets this thread wake up often enough to honour the
  // abort hook; the easy interface may sit in one wait for a second.
  std::unique_ptr<MultiDriver> own_driver;
  if (!driver) {
    own_driver = std::make_unique<MultiDriver>();
    if (!own_driver->multi())
      return result;
    driver = own_driver.get();
  }
  MultiAttachment attachment(driver->multi(), easy);
  if (!attachment.attached())
    return result;

  CURLcode code = CURLE_FAILED_INIT;
  bool finished = false;
  while (!finished) {
    if (cancelled(cancel))
      return TransferResult{};
    int running = 0;
    if (!driver->step(std::chrono::milliseconds(kPollMilliseconds), &running))
      return TransferResult{};
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(driver->multi(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        code = message->data.result;
        finished = true;
      }
    }
    if (!finished && running == 0)
      return TransferResult{};
  }

  finish_response(easy, code, result);
  return result;
}

} // namespace kestrani
