#pragma once

#include "core/app_state.h"
#include "core/bytes.h"
#include "web/local_server.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kestrani::test {

// The bytes of a file under the fixtures' "pictures" folder.
Bytes picture_fixture(const std::string& name);

// The log's lines without their "\r\n" ends.
std::vector<std::string> log_lines(const AppState& state);

// A picture host on 127.0.0.1. It answers each raw request target from its
// table (404 for anything else) and remembers every target it was asked for.
// It also plays the open-API gateway when given an answer for a whole prefix.
class PictureHost {
public:
  struct Answer {
    int status = 200;
    Bytes body{};
    int failures_first = 0; // answered failure_status this many times before the real answer
    int failure_status = 503;
    bool stall = false;        // holds the request open until the host goes
    bool whole_prefix = false; // also answers every target that begins with this one
  };

  PictureHost();
  // Serves each body with status 200 under its target.
  explicit PictureHost(const std::map<std::string, Bytes>& bodies);
  ~PictureHost();
  PictureHost(const PictureHost&) = delete;
  PictureHost& operator=(const PictureHost&) = delete;

  void add(const std::string& target, Answer answer);

  // The address as a description holds it after "http://".
  std::string address(const std::string& target) const { return host_port() + target; }
  std::string url(const std::string& target) const { return "http://" + address(target); }
  std::string host_port() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  int requests(const std::string& target) const;
  std::vector<std::string> seen() const;

private:
  void serve(const httplib::Request& request, httplib::Response& response);
  Answer* find_answer(const std::string& target);

  mutable std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> seen_;
  // Last, so that it starts after the table exists and stops before it goes.
  LocalServer server_;
};

} // namespace kestrani::test
