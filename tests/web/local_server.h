#pragma once

#include "support/temp_dir.h"

#include <httplib.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace kestrani::test {

// A cpp-httplib server on 127.0.0.1 and a port the system picks, listening on
// its own thread from construction until it goes. Routes are set up before the
// server starts, so its threads see them complete.
class LocalServer {
public:
  explicit LocalServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
      throw std::runtime_error("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!wait_until([this] { return server_.is_running(); }))
      throw std::runtime_error("server did not start");
  }
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  std::string address(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

} // namespace kestrani::test
