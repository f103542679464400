/*
 * Serves a set of virtual hosts from one loopback port, choosing the answer by the Host header.
 * bind() must come first: it opens the socket and builds the catalogue and its users, which need
 * the real port; run() then blocks until the latch set by stop() is seen. A request passes from
 * the library's pre-routing hook to handle(), which may delay it, lets route() make the answer and
 * has deliver() send it whole or broken. Worker threads share the statistics, quota, page wall and
 * fault plan held in Impl.
 */
#include "market/market_server.h"

#include "market/answer.h"
#include "market/connection_reset.h"
#include "market/faults.h"
#include "market/hosts.h"
#include "market/open_api.h"
#include "market/page_wall.h"
#include "market/pages.h"
#include "market/pictures.h"
#include "market/quota.h"
#include "market/request_watchdog.h"
#include "market/stats.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

namespace kestrani::market {

namespace {

// Enough worker threads and listen backlog for 64 connections at once, with
// room to spare: a keep-alive connection holds its thread while it stays open.
constexpr size_t kWorkerThreads = 128;
constexpr int kListenBacklog = 512;
// This limits the wait for the next bytes, not the whole request: a client sending one byte every
// two seconds never reaches it. The request limit below covers that case.
constexpr int kReadTimeoutSeconds = 3;
// A request must arrive whole within this, however steadily its bytes come;
// the connections are looked at every sweep interval.
constexpr std::chrono::seconds kRequestLimit{4};
constexpr std::chrono::milliseconds kSweepInterval{250};

// Gives the host name in the form the routing compares: without port and in lower case, so
// "IMG.CN.LOCALHOST:18688" becomes "img.cn.localhost". A name with a closing bracket, as in an
// IPv6 literal, keeps its colons and port. A request without the header gives an empty name.
std::string host_of(const httplib::Request& request) {
  std::string host = request.get_header_value("Host");
  if (const auto colon = host.rfind(':');
      colon != std::string::npos && host.find(']') == std::string::npos)
    host.resize(colon);
  for (auto& c : host)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return printable_target(host);
}

// The first pair with the name wins, so "days=1&days=5" gives 1. The fallback is used when there
// is no query or no such name in it, not when the value found is malformed.
std::string query_value(const httplib::Request& request, std::string_view name,
                        std::string fallback) {
  const auto question = request.target.find('?');
  if (question == std::string::npos)
    return fallback;
  for (const auto& [key, value] :
       parse_query(std::string_view(request.target).substr(question + 1)))
    if (key == name)
      return value;
  return fallback;
}

// A whole number of at most nine digits; nothing else.
std::optional<long long> whole_number(const std::string& text) {
  // Nine digits reach at most 999999999, which fits an int, so callers may cast the result. Signs
  // and spaces are refused by the digit test, and empty text is refused here rather than read as
  // 0.
  if (text.empty() || text.size() > 9)
    return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

} // namespace

struct MarketServer::Impl {
  explicit Impl(MarketSettings s)
      : settings(std::move(s)),
        quota(settings.quota, std::chrono::milliseconds(settings.quota_window_ms)),
        wall(settings.block_after, std::chrono::milliseconds(settings.block_window_ms)),
        faults(FaultSettings{settings.catalogue.seed, settings.fault_rate, settings.latency_ms,
                             settings.jitter_ms, settings.fault_kinds}) {}

  // Must stay the first member: the quota, page wall and fault plan are initialised from it, and
  // members are initialised in the order they are declared. The constructor's own argument has
  // been moved from by then.
  MarketSettings settings;
  httplib::Server server;
  // Filled in by the socket options callback; it stays -1 when the library defaults are in use.
  std::atomic<int> listen_fd{-1};
  // Set once bind() has succeeded; run() refuses to start while it is -1.
  int port = -1;
  // This and the next three pointers are null until bind() has succeeded. The drift, the API and
  // the picture hosts are given the catalogue by reference and are declared after it, so they are
  // destroyed before it.
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<Drift> drift;
  std::unique_ptr<OpenApi> api;
  std::unique_ptr<PictureHosts> pictures;
  Quota quota;
  PageWall wall;
  FaultPlan faults;
  Stats stats;
  // Ends every wait in the server: the guard, the sweeper, added delays and stalls. wait_for()
  // gives true when the time passed undisturbed and false once a stop was requested.
  StopLatch stopping;
  std::unique_ptr<RequestWatchdog> watchdog;

  void handle(const httplib::Request& request, httplib::Response& response);
  Answer control(const httplib::Request& request);
  Answer route(const std::string& host, std::string_view raw_path, const QueryParams& params);
  void deliver(Answer answer, FaultKind fault, const httplib::Request& request,
               httplib::Response& response);
};

MarketServer::MarketServer(MarketSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

MarketServer::~MarketServer() = default;

int MarketServer::bind(int port) {
  auto& server = impl_->server;
  const bool tuned = !impl_->settings.library_defaults;
  if (tuned) {
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    // The library takes ownership of the raw pointer and deletes it, hence the release().
    server.new_task_queue = [] {
      return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release();
    };
    // This callback replaces the library's own socket options, so address reuse has to be set
    // here. It lets a restarted server bind while old connections are still in TIME_WAIT; a second
    // listener on the same port still fails.
    server.set_socket_options([this](socket_t fd) {
      int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      impl_->listen_fd = fd;
    });
  }
  server.set_keep_alive_timeout(5);
  // A client that has not sent the next bytes of its request within a few
  // seconds is dropped: half-open connections must not hold every worker.
  server.set_read_timeout(kReadTimeoutSeconds);
  server.set_write_timeout(10);
  // Returning Handled keeps the library from looking for routes of its own, so whatever the method
  // or path, the request is answered by handle().
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });

  // The two library calls report differently, one with a port and the other with a bool; both are
  // brought to a port or -1 here.
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0)
    return -1;
  // The library listens with a backlog of 5; listening again raises it.
  if (tuned && impl_->listen_fd >= 0)
    ::listen(impl_->listen_fd, kListenBacklog);
  impl_->port = bound;
  impl_->watchdog = std::make_unique<RequestWatchdog>(bound, kRequestLimit);
  // The real port must be in the settings before the catalogue is built from them. With a
  // requested port of 0, the catalogue would otherwise be given 0.
  impl_->settings.catalogue.port = bound;
  impl_->catalogue = std::make_unique<Catalogue>(impl_->settings.catalogue);
  impl_->drift = std::make_unique<Drift>(*impl_->catalogue, impl_->settings.day);
  // The API shares the quota object with the control host, so a reset there also clears what the
  // API counts.
  impl_->api = std::make_unique<OpenApi>(*impl_->catalogue, impl_->quota, impl_->drift.get());
  impl_->pictures = std::make_unique<PictureHosts>(*impl_->catalogue);
  return bound;
}

// Blocks in the library's accept loop while two helper threads run beside it, and joins both
// before returning. A stop requested early counts as success even if the loop itself reports
// failure.
bool MarketServer::run() {
  if (impl_->port <= 0)
    return false;
  // The library ignores a stop that comes before it has started listening, so
  // a guard thread turns the stop request into a server stop once it runs.
  std::atomic<bool> finished{false};
  std::thread guard([this, &finished] {
    impl_->stopping.wait();
    // If listening fails, is_running() never becomes true; the finished flag then ends this loop.
    while (!finished) {
      if (impl_->server.is_running()) {
        impl_->server.stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread sweeper([this] {
    while (impl_->stopping.wait_for(kSweepInterval))
      impl_->watchdog->sweep(RequestWatchdog::Clock::now());
  });
  const bool served = impl_->server.listen_after_bind();
  // Read before the latch is set three lines down. Read afterwards it would be true in every case,
  // and a failure to listen would be reported as success.
  const bool requested = impl_->stopping.stopped();
  // Both signals are needed when the loop ends by itself: the latch wakes the guard and the
  // sweeper, and the flag lets the guard leave its polling loop. Without either one, join() would
  // hang.
  finished = true;
  impl_->stopping.stop();
  guard.join();
  sweeper.join();
  return served || requested;
}

void MarketServer::stop() {
  impl_->stopping.stop();
}

// Runs on several worker threads at once. The request is counted, then delayed, then answered, and
// a chosen fault is applied last.
void MarketServer::Impl::handle(const httplib::Request& request, httplib::Response& response) {
  // Reported before any delay, so that time the server spends on purpose is not held against the
  // client's limit for sending its request.
  watchdog->arrived(request.remote_port);
  const std::string host = host_of(request);
  const std::string_view target = request.target;
  const auto question = target.find('?');
  // Without a question mark the position is npos and substr() returns the whole target. Both views
  // point into the request, which outlives this call.
  const std::string_view raw_path = target.substr(0, question);
  const QueryParams params =
      question == std::string_view::npos ? QueryParams{} : parse_query(target.substr(question + 1));
  if (settings.verbose)
    std::fprintf(stderr, "%s %s %s\n", request.method.c_str(), host.c_str(),
                 printable_target(target).c_str());

  // The control host skips statistics, delays and faults. Reading the counts therefore does not
  // change them, and a reset works even with a fault rate of 1.
  if (host == kMarketHost) {
    Answer answer = control(request);
    deliver(std::move(answer), FaultKind::none, request, response);
    return;
  }

  stats.record_request(host, target, request.remote_port);
  if (is_picture_host(host))
    stats.add(Counter::picture_requests);
  const FaultDecision decision = faults.decide(host, target, host != kConfigHost);
  // Waiting on the latch instead of sleeping lets a stop cut short a delay that may be minutes
  // long. The request then gets a bare 503, and its fault is not counted.
  if (decision.delay.count() > 0 && !stopping.wait_for(decision.delay)) {
    response.status = 503;
    return;
  }
  if (decision.fault != FaultKind::none)
    stats.add(Counter::faults);

  Answer answer;
  // Other methods never reach route(), so they use up neither quota nor page wall, though a fault
  // may still strike the 405.
  if (request.method != "GET" && request.method != "HEAD")
    answer = {405, "text/plain", "Method Not Allowed\n"};
  else
    answer = route(host, raw_path, params);
  // The answer is complete before the fault is applied. A call whose answer is then cut off has
  // still used quota and been counted as served, as if the loss happened on the way.
  deliver(std::move(answer), decision.fault, request, response);
}

Answer MarketServer::Impl::control(const httplib::Request& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/_stats" && request.method == "GET")
    return {200, "application/json", stats.to_json()};
  // The simulated day is not part of the reset; it stays where /_admin/advance left it.
  if (path == "/_stats/reset" && request.method == "POST") {
    // A fresh start for every count: statistics, the flaky pictures' turns,
    // the fault sequence and the quota windows.
    stats.reset();
    pictures->reset();
    faults.reset();
    quota.reset();
    wall.reset();
    return {200, "application/json", "{\"reset\":true}\n"};
  }
  if (path == "/_admin/advance" && request.method == "POST") {
    // A missing parameter means one day. "days=3650" is accepted, while "days=3651", "days=-1" and
    // "days=x" get a 400.
    const auto days = whole_number(query_value(request, "days", "1"));
    if (!days || *days > 3650)
      return {400, "application/json", "{\"error\":\"days must be a whole number 0 to 3650\"}\n"};
    const int day = drift->advance(static_cast<int>(*days));
    return {200, "application/json", "{\"day\":" + std::to_string(day) + "}\n"};
  }
  if (path == "/_admin/day" && request.method == "GET")
    return {200, "application/json", "{\"day\":" + std::to_string(drift->day()) + "}\n"};
  if (path == "/_admin/changes" && request.method == "GET") {
    const auto from = whole_number(query_value(request, "from", "0"));
    // Without parameters the range runs from day 0 to the current day.
    const auto to = whole_number(query_value(request, "to", std::to_string(drift->day())));
    if (!from || !to || *from > 100000 || *to > 100000)
      return {400, "application/json", "{\"error\":\"from and to must be whole numbers\"}\n"};
    return {200, "application/json",
            changes_json(drift->changes(static_cast<int>(*from), static_cast<int>(*to)))};
  }
  if (path == "/" && request.method == "GET")
    return market_index(*catalogue);
  return not_found();
}

Answer MarketServer::Impl::route(const std::string& host, std::string_view raw_path,
                                 const QueryParams& params) {
  // Decoding happens after the query was cut off, so an escaped question mark, as in "/a%3Fb",
  // stays part of the path.
  const std::string path = percent_decode(raw_path);
  if (host == kConfigHost)
    return path == "/logo.xml" ? config_document(*catalogue) : not_found();

  if (host == kGatewayHost) {
    constexpr std::string_view kPrefix = "/openapi/";
    if (path.compare(0, kPrefix.size(), kPrefix) != 0)
      return not_found();
    ApiAnswer result = api->handle(std::string_view(path).substr(kPrefix.size()), params);
    // Recorded whatever the outcome, so refused calls show up under their key too.
    stats.record_api_key(result.app_key);
    // There is no default case, so the compiler can warn when a new outcome has no counter.
    switch (result.outcome) {
    case ApiOutcome::offer:
      stats.add(Counter::offers_served);
      break;
    case ApiOutcome::unknown_key:
      stats.add(Counter::unknown_keys);
      break;
    case ApiOutcome::signature_mismatch:
      stats.add(Counter::signature_failures);
      break;
    case ApiOutcome::quota_exceeded:
      stats.add(Counter::quota_rejections);
      break;
    case ApiOutcome::unknown_offer:
      stats.add(Counter::unknown_offers);
      break;
    case ApiOutcome::unknown_api:
    case ApiOutcome::bad_request:
      stats.add(Counter::bad_api_requests);
      break;
    }
    return {result.status, result.answer.content_type, std::move(result.answer.body),
            result.retry_after_seconds};
  }

  if (is_picture_host(host)) {
    Answer answer = pictures->answer(host, path, params);
    // A picture counts as served only with status 200 and a type starting with "image/"; a 200
    // carrying an HTML page is a failure.
    stats.add(answer.status == 200 && answer.content_type.rfind("image/", 0) == 0
                  ? Counter::pictures_served
                  : Counter::picture_failures);
    return answer;
  }

  if (host == kDetailHost || host == kTmallDetailHost || host == kTaobaoItemHost) {
    // Offer pages and shop pages share one wall, so requests to both add up towards the same
    // block. Pictures, the gateway and the configuration host leave it alone.
    if (!wall.admit(PageWall::Clock::now())) {
      stats.add(Counter::verification_pages);
      return verification_page();
    }
    return offer_page(*catalogue, host, path, params, drift.get());
  }

  if (const Shop* shop = catalogue->find_shop(host)) {
    if (!wall.admit(PageWall::Clock::now())) {
      stats.add(Counter::verification_pages);
      return verification_page();
    }
    return shop_page(*catalogue, *shop, path, params);
  }

  return not_found("Unknown Host");
}

void MarketServer::Impl::deliver(Answer answer, FaultKind fault, const httplib::Request& request,
                                 httplib::Response& response) {
  switch (fault) {
  case FaultKind::reset:
    // The pair of ports identifies the connection. After a successful reset there is nobody left
    // to answer, so the response stays untouched.
    if (reset_connection(request.local_port, request.remote_port))
      return;
    break; // not found: answer normally
  case FaultKind::server_error:
    response.status = 500;
    response.set_content("<!DOCTYPE html>\n<html><body><h1>500 Internal Server Error</h1>"
                         "</body></html>\n",
                         "text/html");
    return;
  case FaultKind::stall:
  case FaultKind::truncate: {
    response.status = answer.status;
    // The library calls the provider after this function has returned, so the body must live on
    // with the lambda. A shared pointer also keeps the lambda copyable, as std::function requires.
    auto body = std::make_shared<Bytes>(std::move(answer.body));
    const size_t length = body->size();
    const bool stall = fault == FaultKind::stall;
    const auto stall_for = std::chrono::milliseconds(settings.stall_ms);
    // The full length is announced, so a client can tell that a truncated body is short.
    response.set_content_provider(
        length, answer.content_type,
        [this, body, stall, stall_for](size_t offset, size_t, httplib::DataSink& sink) {
          // The provider is called again with a growing offset until the length is reached. For
          // 1001 bytes the first call sends 500; the second starts at offset 500 and either gives
          // up or, after the stall, sends the other 501.
          const size_t half = body->size() / 2;
          if (offset < half) {
            sink.write(body->data() + offset, half - offset);
            return true;
          }
          // Truncated: the connection closes after half the body.
          if (!stall)
            return false;
          if (!stopping.wait_for(stall_for))
            return false;
          sink.write(body->data() + offset, body->size() - offset);
          return true;
        });
    return;
  }
  case FaultKind::none:
    break;
  }
  response.status = answer.status;
  response.body = std::move(answer.body);
  response.set_header("Content-Type", answer.content_type);
  // A negative value means no header; 0 is sent as "0".
  if (answer.retry_after_seconds >= 0)
    response.set_header("Retry-After", std::to_string(answer.retry_after_seconds));
}

} // namespace kestrani::market
