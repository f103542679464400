/*
 * Answers HTTP GETs from a table of scripted answers and records each target before looking it up,
 * so even a 404 counts as a request. The server's catch-all handler passes a request to serve,
 * which tries the exact target first and a prefix second. One mutex guards the table and the
 * record. A stalled request sleeps until the destructor releases it.
 */
#include "picture_host.h"

#include "core/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kestrani::test {

Bytes picture_fixture(const std::string& name) {
  Bytes bytes;
  EXPECT_TRUE(read_file(fixture_path("pictures/" + name), bytes)) << name;
  return bytes;
}

std::vector<std::string> log_lines(const AppState& state) {
  std::vector<std::string> lines;
  const std::string log = state.log_text();
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(log.substr(start, end - start));
  EXPECT_EQ(start, log.size()) << "the log ends inside a line";
  return lines;
}

PictureHost::PictureHost()
    : server_([this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
          serve(request, response);
        });
      }) {}

PictureHost::PictureHost(const std::map<std::string, Bytes>& bodies) : PictureHost() {
  for (const auto& [target, body] : bodies)
    add(target, {.body = body});
}

// Runs before the members go, so a handler stalled in serve wakes while the mutex and table it
// uses still exist.
PictureHost::~PictureHost() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_changed_.notify_all();
}

void PictureHost::add(const std::string& target, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[target] = std::move(answer);
}

int PictureHost::requests(const std::string& target) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& seen : seen_)
    count += seen == target ? 1 : 0;
  return count;
}

std::vector<std::string> PictureHost::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

// The caller holds mutex_. Prefixes are tried in key order, so of two that fit the shorter wins:
// "/a" comes before "/ab".
PictureHost::Answer* PictureHost::find_answer(const std::string& target) {
  if (auto found = answers_.find(target); found != answers_.end())
    return &found->second;
  for (auto& [prefix, answer] : answers_) {
    if (answer.whole_prefix && target.rfind(prefix, 0) == 0)
      return &answer;
  }
  return nullptr;
}

void PictureHost::serve(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  seen_.push_back(request.target);
  Answer* answer = find_answer(request.target);
  if (!answer) {
    response.status = 404;
    return;
  }
  // Waiting gives up the mutex, so other targets are still served meanwhile.
  if (answer->stall)
    released_changed_.wait(lock, [this] { return released_; });
  // With failures_first 2, two requests fail and the third gets the real answer.
  if (answer->failures_first > 0) {
    --answer->failures_first;
    response.status = answer->failure_status;
    return;
  }
  response.status = answer->status;
  response.set_content(answer->body, "application/octet-stream");
}

} // namespace kestrani::test
