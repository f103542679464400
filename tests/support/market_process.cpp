/*
 * Starts the simulator as a child process, talks to it over plain loopback HTTP and turns its
 * counters into a tree that can be queried. A stats call runs from the socket request through the
 * raw JSON text to the parser, and each query then walks the tree by name. Failures are not
 * thrown: a failed request becomes an empty string, that becomes an invalid MarketStats, and its
 * counts read as 0. A test that expects a zero should therefore check valid() as well.
 */
#include "support/market_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifndef KESTRANI_MARKET_BINARY
#define KESTRANI_MARKET_BINARY "kestrani-market"
#endif

namespace kestrani::test {

// ---- a reader for the small JSON documents of /_stats ----

struct MarketStats::Node {
  // One JSON value. A number fills number and an object fills members; strings, true, false and
  // null are accepted but leave no value behind. The transparent std::less<> lets find() take a
  // string_view without building a string.
  long long number = 0;
  std::map<std::string, Node, std::less<>> members;
};

namespace {

// Recursive descent over a view, so the text must outlive the reader. All helpers share pos_: on
// success each leaves it just past what it consumed. Arrays are not supported and make the read
// fail.
class JsonReader {
public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool read(MarketStats::Node& node) {
    skip();
    if (pos_ >= text_.size())
      return false;
    const char c = text_[pos_];
    if (c == '{')
      return object(node);
    if (c == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (c == '-' || (c >= '0' && c <= '9'))
      return number(node);
    for (std::string_view word : {"true", "false", "null"})
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    return false;
  }

  // Lets the caller reject text after the document, such as "{} x"; read() alone would accept it.
  bool at_end() {
    skip();
    return pos_ == text_.size();
  }

private:
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }

  bool object(MarketStats::Node& node) {
    ++pos_;
    skip();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip();
      std::string key;
      if (!string(key))
        return false;
      skip();
      if (pos_ >= text_.size() || text_[pos_] != ':')
        return false;
      ++pos_;
      // A repeated key lands in the same node, so a later number replaces the earlier one.
      if (!read(node.members[key]))
        return false;
      skip();
      if (pos_ >= text_.size())
        return false;
      if (text_[pos_] == ',') {
        // Going round again requires another key, so a trailing comma as in {"a":1,} fails.
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return false;
    }
  }

  bool string(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"')
      return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"')
        return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size())
        return false;
      const char e = text_[pos_++];
      if (e == 'u') {
        if (pos_ + 4 > text_.size())
          return false;
        const unsigned long code =
            std::strtoul(std::string(text_.substr(pos_, 4)).c_str(), nullptr, 16);
        pos_ += 4;
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
    }
    return false;
  }

  // Whole numbers only. For 1.5 it stops at the dot, and the caller, finding neither a comma nor a
  // closing brace, fails the document.
  bool number(MarketStats::Node& node) {
    const size_t start = pos_;
    if (text_[pos_] == '-')
      ++pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
      ++pos_;
    // The copy gives strtoll the terminating zero that a string_view lacks.
    node.number = std::strtoll(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr, 10);
    return pos_ > start;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Null in gives null out, so lookups can be nested without checking each level. The result points
// into the tree and lives only as long as it does.
const MarketStats::Node* member(const MarketStats::Node* node, std::string_view name) {
  if (node == nullptr)
    return nullptr;
  const auto it = node->members.find(name);
  return it == node->members.end() ? nullptr : &it->second;
}

// Closes a descriptor once.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

MarketStats::MarketStats(std::string json) : json_(std::move(json)) {
  auto root = std::make_shared<Node>();
  // Reads json_, not the parameter, which has already been moved from.
  JsonReader reader(json_);
  // root_ is set only when the whole text parses, so a half-read tree is never queried.
  valid_ = !json_.empty() && reader.read(*root) && reader.at_end();
  if (valid_)
    root_ = std::move(root);
}

// Walks hosts, host, paths, path. A name missing at any level gives 0, the same as a path never
// requested.
long long MarketStats::count(std::string_view host, std::string_view path) const {
  const Node* node = member(member(member(member(root_.get(), "hosts"), host), "paths"), path);
  return node == nullptr ? 0 : node->number;
}

long long MarketStats::target_count(std::string_view host, std::string_view target) const {
  const Node* node = member(member(member(member(root_.get(), "hosts"), host), "targets"), target);
  return node == nullptr ? 0 : node->number;
}

long long MarketStats::host_count(std::string_view host) const {
  const Node* node = member(member(member(root_.get(), "hosts"), host), "requests");
  return node == nullptr ? 0 : node->number;
}

std::map<std::string, long long> MarketStats::paths(std::string_view host) const {
  std::map<std::string, long long> out;
  if (const Node* node = member(member(member(root_.get(), "hosts"), host), "paths"))
    for (const auto& [path, count] : node->members)
      out[path] = count.number;
  return out;
}

std::map<std::string, long long> MarketStats::targets(std::string_view host) const {
  std::map<std::string, long long> out;
  if (const Node* node = member(member(member(root_.get(), "hosts"), host), "targets"))
    for (const auto& [target, count] : node->members)
      out[target] = count.number;
  return out;
}

long long MarketStats::api_calls(std::string_view app_key) const {
  const Node* node = member(member(root_.get(), "api_keys"), app_key);
  return node == nullptr ? 0 : node->number;
}

long long MarketStats::number(std::string_view name) const {
  const Node* node = member(root_.get(), name);
  return node == nullptr ? 0 : node->number;
}

// ---- the process ----

MarketProcess::MarketProcess(std::vector<std::string> extra_args) {
  // The environment variable wins over the path compiled in.
  const char* override_path = std::getenv("KESTRANI_MARKET");
  const std::string binary = override_path != nullptr ? override_path : KESTRANI_MARKET_BINARY;
  // Its standard error stays the test's, and stop() sends SIGTERM alone so
  // that the simulator's own clean stop is what every test ends with.
  MarketStartOptions options;
  options.extra_args = std::move(extra_args);
  options.port_deadline = std::chrono::seconds(30);
  options.end_input_on_stop = false;
  options.stop_deadline = std::chrono::seconds(10);
  std::string error;
  // A failed start is only printed, so tests need to check running() before using the port.
  if (!launcher_.start(binary, options, &error))
    std::fprintf(stderr, "MarketProcess: %s\n", error.c_str());
}

MarketProcess::~MarketProcess() {
  stop();
}

int MarketProcess::stop() {
  // Read before stopping, so the message belongs to the call that found the process running.
  // SIGKILL is 9, which makes the code 137.
  const bool was_running = launcher_.running();
  const int code = launcher_.stop();
  if (was_running && code == 128 + SIGKILL)
    std::fprintf(stderr, "MarketProcess: kestrani-market did not end on SIGTERM; killed it\n");
  return code;
}

std::string MarketProcess::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

std::string MarketProcess::host_url(std::string_view host) const {
  return "http://" + host_port(host);
}

std::string MarketProcess::host_port(std::string_view host) const {
  return std::string(host) + ":" + std::to_string(port());
}

MarketStats MarketProcess::stats() const {
  return MarketStats(stats_json());
}

std::string MarketProcess::stats_json() const {
  int status = 0;
  std::string body = loopback_request(port(), "GET", "market.localhost", "/_stats", &status);
  // An error page's body is dropped here so that it is not parsed as counters.
  return status == 200 ? body : std::string();
}

bool MarketProcess::reset_stats() const {
  int status = 0;
  loopback_request(port(), "POST", "market.localhost", "/_stats/reset", &status);
  return status == 200;
}

std::string loopback_request(int port, std::string_view method, std::string_view host,
                             std::string_view target, int* status) {
  if (status != nullptr)
    *status = 0;
  if (port <= 0)
    return {};
  Fd sock{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0)
    return {};
  // Ten seconds for each blocking send or receive, not for the whole exchange.
  timeval limit{10, 0};
  setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(sock.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return {};
  std::string request(method);
  request += " ";
  request += target;
  request += " HTTP/1.0\r\nHost: ";
  request += host;
  // With the connection closed after the reply, end of stream marks the end of the body, so the
  // loop below needs no length.
  request += "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    // send() may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the test.
    const ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return {};
    sent += static_cast<size_t>(n);
  }
  std::string response;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
    // A timeout also lands here, and whatever had arrived is discarded.
    if (n < 0)
      return {};
    if (n == 0)
      break;
    response.append(buffer, static_cast<size_t>(n));
  }
  const auto header_end = response.find("\r\n\r\n");
  if (header_end == std::string::npos || response.compare(0, 5, "HTTP/") != 0)
    return {};
  if (status != nullptr) {
    // In "HTTP/1.0 200 OK" atoi starts after the first space and stops at the next, giving 200.
    const auto space = response.find(' ');
    *status = space == std::string::npos ? 0 : std::atoi(response.c_str() + space + 1);
  }
  return response.substr(header_end + 4);
}

} // namespace kestrani::test
