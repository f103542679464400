#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrani::test {

// One request as it arrived on the wire.
struct RawRequest {
  std::string head; // request line and header lines, each with its "\r\n", without the blank line
  std::string body; // as many bytes as Content-Length announced
};

// What the server does with a connection once it has read a request.
struct RawReply {
  std::string response;   // bytes sent at once (may be empty)
  bool hold_open = false; // then keep the connection open until the client leaves
  bool drip = false;      // then send one "x" every 20 ms until the client leaves
};

// A loopback HTTP server on a port the system picks, which records each raw
// request and answers with scripted bytes: for tests that need the exact bytes a
// client sends, a server that never answers, or one that answers slowly. One
// request per connection. Stops and joins its threads when it goes.
class RawHttpServer {
public:
  using Handler = std::function<RawReply(const RawRequest&)>;

  explicit RawHttpServer(Handler handler);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::vector<RawRequest> requests() const;
  // Connections accepted so far.
  size_t connections() const { return connections_.load(); }

  // A complete response with the given status line, extra header lines
  // ("Name: value\r\n" each), a Content-Length and the body.
  static std::string response(const std::string& status, const std::string& headers,
                              const std::string& body);

private:
  void accept_loop();
  void serve(int fd);
  bool stopping() const { return stop_.load(); }

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> connections_{0};
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A loopback port on which nothing listens.
int closed_port();

} // namespace kestrani::test
