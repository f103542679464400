#pragma once

#include "collection/collection_context.h"
#include "support/fakes.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrani::test {

// Pages served from a table instead of the network; every request is
// recorded. An address not in the table gives the empty page; an address
// marked as failing gives no page at all, as a request without an answer
// does. Safe from several threads.
class FakePages {
public:
  void set(const std::string& address, std::string page) {
    std::lock_guard lock(mutex_);
    pages_[address] = std::move(page);
  }
  void fail(const std::string& address) {
    std::lock_guard lock(mutex_);
    failing_.insert(address);
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  PageSource source() {
    return
        [this](const std::string& address, const std::atomic<bool>*) -> std::optional<std::string> {
          std::lock_guard lock(mutex_);
          requests_.push_back(address);
          if (failing_.count(address) > 0)
            return std::nullopt;
          auto found = pages_.find(address);
          return found == pages_.end() ? std::string() : found->second;
        };
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::set<std::string> failing_;
  std::vector<std::string> requests_;
};

// The log text with every time text of the fixed clock taken out, so that
// expected lines read as the messages themselves.
inline std::vector<std::string> log_messages(const std::string& log) {
  std::vector<std::string> lines;
  const std::string stamp = kFixedTimeText;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    end = end == std::string::npos ? log.size() : end + 2;
    std::string line = log.substr(start, end - start);
    if (line.compare(0, stamp.size(), stamp) == 0)
      line.erase(0, stamp.size());
    lines.push_back(line);
    start = end;
  }
  return lines;
}

// The lines with the worker number after "线程：" written as N.
inline std::vector<std::string> any_worker(std::vector<std::string> lines) {
  const std::string marker = "线程：";
  for (std::string& line : lines) {
    const size_t at = line.find(marker);
    if (at != std::string::npos && at + marker.size() < line.size())
      line[at + marker.size()] = 'N';
  }
  return lines;
}

} // namespace kestrani::test
