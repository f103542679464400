/*
 * Plays a scripted HTTP server on loopback so that a test decides the exact bytes a client
 * receives. An acceptor thread polls the listening socket and gives each accepted connection a
 * worker thread, which reads one request, records it under the mutex, asks the handler for a reply
 * and sends it. Waits for incoming data last one tick at most, so the threads soon notice the stop
 * flag.
 */
#include "web/raw_http_server.h"

#include "core/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrani::test {
namespace {

constexpr int kTickMs = 20;

class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

int bind_loopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Waits up to one tick for the socket to become readable; true when it did.
bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, kTickMs) > 0;
}

// True once the peer has closed its side (or the socket failed).
bool peer_gone(int fd) {
  char byte = 0;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// One send may take only part of the bytes, so the loop goes on from where it ended. MSG_NOSIGNAL
// turns a write to a departed client into a false result instead of a SIGPIPE that could end the
// test process.
bool send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

} // namespace

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = bind_loopback(&port_);
  if (listen_fd_ < 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  // The order matters: the acceptor appends to workers_ without a lock, so it must have ended
  // before the list is walked, and the listening descriptor stays open until nothing polls it.
  stop_ = true;
  acceptor_.join();
  for (std::thread& worker : workers_)
    worker.join();
  ::close(listen_fd_);
}

std::vector<RawRequest> RawHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string RawHttpServer::response(const std::string& status, const std::string& headers,
                                    const std::string& body) {
  return status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void RawHttpServer::accept_loop() {
  while (!stopping()) {
    if (!readable(listen_fd_))
      continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    ++connections_;
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawHttpServer::serve(int raw_fd) {
  Socket socket(raw_fd);
  const int fd = socket.get();
  std::string buffer;
  size_t head_end = std::string::npos;
  size_t wanted = 0;
  char chunk[4096];
  // Read the head, then as much body as Content-Length announces.
  while (!stopping()) {
    // The head is parsed once, when its blank line first appears. The searched text begins with a
    // line break, so it matches only where a header line starts, and its 17 characters are skipped
    // to reach the number. Without that header wanted stays 0; with head_end 40 and a length of 5,
    // the request is complete at 49 bytes.
    if (head_end == std::string::npos) {
      head_end = buffer.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::string head = buffer.substr(0, head_end + 2);
        const size_t at = find_nocase(head, "\r\nContent-Length:");
        if (at != std::string::npos)
          wanted = static_cast<size_t>(integer_value(head.substr(at + 17)));
      }
    }
    if (head_end != std::string::npos && buffer.size() >= head_end + 4 + wanted)
      break;
    if (!readable(fd))
      continue;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
      return; // the client left before finishing its request
    buffer.append(chunk, static_cast<size_t>(n));
  }
  if (stopping())
    return;

  RawRequest request{buffer.substr(0, head_end + 2), buffer.substr(head_end + 4, wanted)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  // Runs outside the lock, so handlers of several connections may overlap and must guard their own
  // state. The request is recorded first, so a client that has its answer can count on requests()
  // holding it.
  const RawReply reply = handler_(request);
  if (!send_all(fd, reply.response))
    return;
  while ((reply.hold_open || reply.drip) && !stopping() && !peer_gone(fd)) {
    if (reply.drip && !send_all(fd, "x"))
      return;
    // Paces the drip and notices the client leaving; the socket has nothing to read.
    readable(fd);
  }
}

// The port is bound but never listened on, then released; 0 comes back when binding fails.
int closed_port() {
  int port = 0;
  const int fd = bind_loopback(&port);
  if (fd >= 0)
    ::close(fd);
  return port;
}

} // namespace kestrani::test
