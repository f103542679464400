// The simulator as a process: start, stop, bad arguments, faults, latency and
// many connections at once.
#include "core/text.h"
#include "market/http_client.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs the simulator as a child process and checks it from outside: by its exit status, by HTTP
// answers, and by raw sockets for requests that are never finished. The usual path is to construct
// a MarketProcess with options, check that it runs, send requests to one of its hosts and compare
// the answers with the simulator's own counters from stats. Each test starts its own process, so
// counters begin at zero and options do not carry over. One test spawns the binary itself, with
// environ as its environment, because it must hold the write end of the child's standard input.
extern char** environ;

namespace kestrani::test {
namespace {

TEST(MarketProcessTest, StopsCleanlyOnSigterm) {
  MarketProcess market;
  ASSERT_TRUE(market.running());
  EXPECT_GT(market.port(), 0);
  EXPECT_EQ(market.base_url(), "http://127.0.0.1:" + std::to_string(market.port()));
  EXPECT_EQ(http_get(market.base_url() + "/logo.xml").status, 404); // no Host: no such host
  EXPECT_EQ(market.stop(), 0);
  EXPECT_FALSE(market.running());
  // Stopping again, with no process left to end, still reports the exit status 0.
  EXPECT_EQ(market.stop(), 0);
}

TEST(MarketProcessTest, StopsWhenItsStandardInputEnds) {
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps these descriptors out of the child, apart from the copies made as its 0 and 1.
  // If the child inherited in_pipe[1], it would hold its own input open and never see the end of
  // it.
  ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string binary = KESTRANI_MARKET_BINARY;
  std::vector<std::string> args = {binary, "--port", "0", "--stop-on-eof"};
  // posix_spawn takes writable pointers ending in a null one. They point into args, which must
  // stay unchanged while argv is in use.
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // With this copy of the write end still open, the read below would block forever if the child
  // died without printing anything.
  close(out_pipe[1]);
  char line[128] = {};
  // Blocks until the child reports its address, so its input is closed only once it is listening.
  // The last byte of the zeroed buffer stays free as the terminator.
  ASSERT_GT(read(out_pipe[0], line, sizeof line - 1), 0);
  EXPECT_EQ(std::string(line).rfind("listening on http://127.0.0.1:", 0), 0u);
  // This is the last write end, so closing it gives the child the end of file that --stop-on-eof
  // waits for.
  close(in_pipe[1]);
  int status = -1;
  // WNOHANG lets the condition be polled; the call that returns pid also reaps the child and fills
  // in status.
  const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  // A child that did not stop is killed and reaped, so that a failing test leaves no process
  // behind.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out_pipe[0]);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(MarketProcessTest, BadArgumentsEndWithAnErrorAndNoPort) {
  // Each row is a whole argument list, for example more bad credentials than credentials, a rate
  // above 1 or no shops at all.
  const std::vector<std::vector<std::string>> cases = {
      {"--credentials", "2", "--bad-credentials", "3"},
      {"--fault-rate", "1.5"},
      {"--key-head", "8"},
      {"--shops", "0"},
      {"--no-such-option"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    MarketProcess market(args);
    EXPECT_FALSE(market.running());
    EXPECT_NE(market.stop(), 0);
  }
}

TEST(MarketProcessTest, IndexPageAndStatsReset) {
  MarketProcess market({"--shops", "5"});
  ASSERT_TRUE(market.running());
  int status = 0;
  const std::string index =
      loopback_request(market.port(), "GET", "market.localhost", "/", &status);
  EXPECT_EQ(status, 200);
  for (const char* shop : {"putong.shop.localhost", "wangpu.shop.localhost", "jie.shop.localhost",
                           "tmall.shop.localhost", "putong2.shop.localhost", "600000000001"})
    EXPECT_NE(index.find(shop), std::string::npos) << shop;
  EXPECT_EQ(http_get(market.host_url("putong2.shop.localhost") + "/page/offerlist.htm").status,
            200);
  // Seeing the counter at 1 first shows that the 0 after the reset comes from the reset.
  EXPECT_EQ(market.stats().host_count("putong2.shop.localhost"), 1);
  ASSERT_TRUE(market.reset_stats());
  const auto stats = market.stats();
  EXPECT_TRUE(stats.valid());
  EXPECT_EQ(stats.number("requests"), 0);
  EXPECT_EQ(stats.host_count("putong2.shop.localhost"), 0);
}

enum class Seen { answer, reset, truncated, stalled, error500, other };

// Turns what the client saw into an outcome. The libcurl code decides first, because a truncated
// answer may already have delivered a status of 200; the status counts only when the transfer
// completed. A complete 404, for instance, is other.
Seen classify(const HttpResult& result) {
  if (result.curl_code == CURLE_GOT_NOTHING || result.curl_code == CURLE_RECV_ERROR)
    return Seen::reset;
  if (result.curl_code == CURLE_PARTIAL_FILE)
    return Seen::truncated;
  if (result.curl_code == CURLE_OPERATION_TIMEDOUT)
    return Seen::stalled;
  if (result.curl_code == CURLE_OK && result.status == 500)
    return Seen::error500;
  if (result.curl_code == CURLE_OK && result.status == 200)
    return Seen::answer;
  return Seen::other;
}

// How long a request waits before it counts as stalled: the stalls last a
// minute, and a truncated or reset answer may take a while to come on a busy
// machine under a sanitizer; a short wait would see one of those as a stall.
constexpr long kStallWaitMs = 3000;

// Asks a fresh simulator for offers 520101000001 to 520101000016 in order and returns one outcome
// for each, so that two runs can be compared position by position. The arguments must set a fault
// rate of 1, since exactly 16 faults are expected here.
std::vector<Seen> fault_run(const std::vector<std::string>& args) {
  MarketProcess market(args);
  EXPECT_TRUE(market.running());
  std::vector<Seen> seen;
  for (int k = 1; k <= 16; ++k)
    seen.push_back(classify(http_get(market.host_url("detail.localhost") + "/offer/5201010000" +
                                         (k < 10 ? "0" : "") + std::to_string(k) + ".html",
                                     kStallWaitMs)));
  // The configuration server and the statistics never fail.
  EXPECT_EQ(http_get(market.host_url("config.localhost") + "/logo.xml").status, 200);
  // The 16 offer pages account for every fault; the request to the configuration server added
  // none.
  EXPECT_EQ(market.stats().number("faults"), 16);
  return seen;
}

TEST(MarketFaultsTest, EveryKindOfFaultAndTheSameOnesForTheSameSeed) {
  const std::vector<std::string> args = {"--fault-rate", "1",      "--stall-ms",
                                         "60000",        "--seed", "11"};
  // Seed 11 has to deal out all four kinds within 16 requests. Another seed, or a change in how
  // faults are drawn, may miss one and fail the check below.
  const auto first = fault_run(args);
  for (Seen kind : {Seen::reset, Seen::truncated, Seen::stalled, Seen::error500})
    EXPECT_NE(std::find(first.begin(), first.end(), kind), first.end())
        << "fault kind " << static_cast<int>(kind) << " never seen";
  EXPECT_EQ(std::find(first.begin(), first.end(), Seen::answer), first.end());
  EXPECT_EQ(std::find(first.begin(), first.end(), Seen::other), first.end());
  // The second run is a new process, so equal outcomes can only come from the seed and the
  // requests.
  EXPECT_EQ(fault_run(args), first);
}

TEST(MarketFaultsTest, NoFaultsWithoutAFaultRate) {
  // A stall length alone sets how long a stall would last; it does not cause one.
  MarketProcess market({"--stall-ms", "60000"});
  ASSERT_TRUE(market.running());
  for (int k = 1; k <= 16; ++k)
    EXPECT_EQ(classify(http_get(market.host_url("detail.localhost") + "/offer/5201010000" +
                                (k < 10 ? "0" : "") + std::to_string(k) + ".html")),
              Seen::answer);
  EXPECT_EQ(market.stats().number("faults"), 0);
}

TEST(MarketFaultsTest, LatencyDelaysEveryAnswerButTheStatistics) {
  MarketProcess market({"--latency-ms", "300"});
  ASSERT_TRUE(market.running());
  // Taken once the simulator is running, so its start does not count towards the 300 ms.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http_get(market.host_url("config.localhost") + "/logo.xml").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(market.stats().valid());
}

// The bytes a market serves for a few addresses, with its port written as PORT.
std::vector<std::string> sample(const std::vector<std::string>& args) {
  MarketProcess market(args);
  EXPECT_TRUE(market.running());
  std::vector<std::string> bodies;
  for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>>{
           {"tmall.shop.localhost", "/page/offerlist.htm?&pageNum=2"},
           {"putong.shop.localhost", "/page/category-9011.htm"},
           {"detail.localhost", "/offer/520102000007.html"},
           {"cbu.localhost", "/img/ibank/600000000014_4.bmp"},
           {"config.localhost", "/logo.xml"}}) {
    const auto got = http_get(market.host_url(host) + path);
    EXPECT_EQ(got.status, 200) << host << path;
    // Links in the bodies carry the port, which may differ from run to run and would make equal
    // content look different.
    bodies.push_back(replace_all(got.body, ":" + std::to_string(market.port()), ":PORT"));
  }
  return bodies;
}

TEST(MarketDeterminismTest, SameSeedSameBytesOtherSeedOtherContent) {
  const auto first = sample({});
  const auto again = sample({});
  const auto other = sample({"--seed", "7"});
  EXPECT_EQ(first, again);
  ASSERT_EQ(first.size(), other.size());
  // Every single body has to change with the seed, the logo and the picture included.
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_NE(first[i], other[i]) << i;
}

TEST(MarketLoadTest, SixtyFourConnectionsAtOnceAllGetTheirAnswer) {
  MarketProcess market;
  ASSERT_TRUE(market.running());
  const std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  ASSERT_TRUE(multi);
  // Held by pointer in the vector, because libcurl keeps the address of body as its write target
  // and that address must not move when the vector grows.
  struct Transfer {
    std::unique_ptr<CURL, void (*)(CURL*)> handle{curl_easy_init(), curl_easy_cleanup};
    std::string body;
  };
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (int i = 0; i < 64; ++i) {
    auto transfer = std::make_unique<Transfer>();
    // Odd numbers ask for list pages 1 to 3, even ones for offers 600000000001 to 600000000015.
    // For example, i = 9 gives page 1 and i = 10 gives offer 600000000011.
    const std::string url = market.host_url(i % 2 ? "putong.shop.localhost" : "detail.localhost") +
                            (i % 2 ? "/page/offerlist.htm?&pageNum=" + std::to_string(i % 3 + 1)
                                   : "/offer/6000000000" + std::string(i % 15 + 1 < 10 ? "0" : "") +
                                         std::to_string(i % 15 + 1) + ".html");
    CURL* h = transfer->handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Forbids reusing an idle connection, so each transfer opens its own.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer->body);
    // The plus turns the lambda into a plain function pointer, which this variadic call needs.
    // Returning a count other than the bytes received would make libcurl abort the transfer.
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* target) {
          static_cast<std::string*>(target)->append(data, size * count);
          return size * count;
        });
    curl_multi_add_handle(multi.get(), h);
    transfers.push_back(std::move(transfer));
  }
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, 64L);
  int running = 1;
  // Perform moves all transfers on without blocking, and poll then sleeps until a socket is ready
  // or a second has passed. If perform fails, the loop ends and the unfinished transfers are
  // missing from good.
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
      break;
    if (running > 0)
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
  }
  int good = 0;
  for (auto& transfer : transfers) {
    long status = 0;
    curl_easy_getinfo(transfer->handle.get(), CURLINFO_RESPONSE_CODE, &status);
    good += status == 200 && !transfer->body.empty();
    // libcurl wants a handle removed from the multi handle before it is cleaned up, and transfers
    // is destroyed before multi.
    curl_multi_remove_handle(multi.get(), transfer->handle.get());
  }
  EXPECT_EQ(good, 64);
  EXPECT_EQ(market.stats().number("requests"), 64);
}

// A connection to the simulator that has sent start, the beginning of a
// request; -1 when it could not be made.
int open_partial_request(int port, const std::string& start) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A partial send counts as a failure too, since the tests rely on exactly these bytes having
  // gone out. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
  // the test program.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size())) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor and has to close it.
  return fd;
}

// Whether the server closed fd before the deadline; whatever it sends first
// (an error answer at most) is read and dropped. Each byte or the close wakes
// the poll, the deadline bounds it.
bool closed_before(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    pollfd watch{fd, POLLIN, 0};
    // Worked out anew in each round, so bytes that keep arriving cannot stretch the wait. Once the
    // deadline has passed it is clamped to 0, because a negative timeout makes poll wait without
    // limit; with 0 poll still looks once, so a socket closed earlier is recognised.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (::poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0))) != 1)
      return false;
    char buffer[512];
    // Zero is an orderly close and a negative result a reset; both mean the server has ended the
    // connection.
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
      return true;
  }
}

TEST(MarketLoadTest, HalfOpenRequestsAreDroppedAfterAFewSeconds) {
  MarketProcess market;
  ASSERT_TRUE(market.running());
  // Connections that send the start of a request and then nothing.
  std::vector<int> sockets;
  for (int i = 0; i < 8; ++i) {
    const int fd = open_partial_request(market.port(), "GET /_stats HTTP/1.1\r\nHost: x");
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
  }
  const auto began = std::chrono::steady_clock::now();
  for (const int fd : sockets) {
    // All sockets share one deadline instead of getting 15 seconds each.
    EXPECT_TRUE(closed_before(fd, began + std::chrono::seconds(15)));
    ::close(fd);
  }
  // The read limit (3 s), then the wait for a further request (5 s): far less
  // than the 10 s read limit alone took before.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(12));
  EXPECT_EQ(market.stats().number("requests"), 0);
}

TEST(MarketLoadTest, ClientsTricklingTheirRequestsDoNotStarveTheStatistics) {
  MarketProcess market;
  ASSERT_TRUE(market.running());
  // More connections than the simulator has workers, each sending the start
  // of a request and then one more byte every second: within the read limit
  // of every single read, never a whole request.
  constexpr int kTricklers = 200;
  std::vector<int> sockets;
  for (int i = 0; i < kTricklers; ++i) {
    const int fd = open_partial_request(
        market.port(), "GET /_stats HTTP/1.1\r\nHost: market.localhost\r\nX-Slow: ");
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
  }
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  // No ASSERT may leave the test between here and the join: destroying a thread that is still
  // joinable terminates the program.
  std::thread trickler([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The pace of the bytes is the behaviour under test.
    while (!wake.wait_for(lock, std::chrono::seconds(1), [&] { return done; })) {
      // Each byte lengthens the X-Slow value. MSG_DONTWAIT keeps one full socket from holding up
      // the others, and sending on an ended connection merely fails.
      for (const int fd : sockets)
        ::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  });

  const auto began = std::chrono::steady_clock::now();
  const HttpResult stats = http_get(market.host_url("market.localhost") + "/_stats", 12000);
  const auto answered_after = std::chrono::steady_clock::now() - began;

  // Every trickling connection is ended by the simulator while its bytes keep coming.
  int ended = 0;
  // Has to run before done is set, so that the connections are seen to end in spite of fresh
  // bytes.
  for (const int fd : sockets)
    ended += closed_before(fd, began + std::chrono::seconds(20)) ? 1 : 0;
  {
    // Setting done under the mutex keeps the trickler from missing it between its check and its
    // wait.
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  wake.notify_all();
  trickler.join();
  // Closed only after the join: a number freed earlier could be given to another descriptor, which
  // would then receive the trickler's bytes.
  for (const int fd : sockets)
    ::close(fd);

  EXPECT_EQ(stats.curl_code, 0);
  EXPECT_EQ(stats.status, 200);
  // The request limit (4 s) and one sweep, with room for a loaded machine.
  EXPECT_LT(answered_after, std::chrono::seconds(10));
  EXPECT_EQ(ended, kTricklers);
}

TEST(MarketLoadTest, KeepAliveServesManyRequestsOnOneConnection) {
  MarketProcess market;
  ASSERT_TRUE(market.running());
  const std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(
      h.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
      });
  long connects = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string url = market.host_url("detail.localhost") + "/offer/600000000001.html";
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    ASSERT_EQ(curl_easy_perform(h.get()), CURLE_OK);
    long now = 0;
    // Reports the new connections made for the last transfer: 1 for the first request and 0 for
    // each that reuses it, so the sum stays 1.
    curl_easy_getinfo(h.get(), CURLINFO_NUM_CONNECTS, &now);
    connects += now;
  }
  EXPECT_EQ(connects, 1);
  // The statistics tell the connections apart: twenty requests on one, then
  // three more each on a connection of its own.
  EXPECT_EQ(market.stats().number("client_connections"), 1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(http_get(market.host_url("detail.localhost") + "/offer/600000000001.html").status,
              200);
  const auto stats = market.stats();
  // 20 + 3 requests over 1 + 3 connections; reading the statistics in between adds to neither
  // number.
  EXPECT_EQ(stats.number("requests"), 23);
  EXPECT_EQ(stats.number("client_connections"), 4);
  ASSERT_TRUE(market.reset_stats());
  EXPECT_EQ(market.stats().number("client_connections"), 0);
}

} // namespace
} // namespace kestrani::test
