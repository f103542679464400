// Starting and stopping the simulator: the port line, exit codes, the error
// log, the process group, and programs that do not behave.
#include "shell/market_launcher.h"

#include "support/market_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string. Callers search the result for a piece of
// text, so a log that does not exist yet simply counts as not containing it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A shell script standing in for the simulator.
std::string write_script(const test::TempDir& dir, const std::string& name,
                         const std::string& body) {
  const std::string path = dir.file(name);
  // The unnamed stream closes at the end of the statement, so the script is complete before it is
  // made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(PortFromListenLine, ReadsThePortOfTheSimulatorsFirstLine) {
  // Besides the usual port, the two ends of the valid range are tried, 1 and 65535.
  EXPECT_EQ(port_from_listen_line("listening on http://127.0.0.1:18688"), 18688);
  EXPECT_EQ(port_from_listen_line("listening on http://127.0.0.1:1"), 1);
  EXPECT_EQ(port_from_listen_line("listening on http://127.0.0.1:65535"), 65535);
}

TEST(PortFromListenLine, NamesNoPortForAnythingElse) {
  // These are near misses: 0 and 65536 lie just outside the range, "80x" and "80\r" have something
  // after the digits, and another host name does not count. As 0 is never a valid port, it can
  // stand for "none".
  for (const char* line :
       {"", "listening on http://127.0.0.1:", "listening on http://127.0.0.1:0",
        "listening on http://127.0.0.1:65536", "listening on http://127.0.0.1:123456",
        "listening on http://127.0.0.1:80x", "listening on http://127.0.0.1:80\r",
        "listening on http://127.0.0.1:-80", "listening on http://localhost:80",
        "kestrani-market: cannot listen on 127.0.0.1:18688"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(port_from_listen_line(line), 0);
  }
}

TEST(FindMarketBinary, FindsTheSimulatorThisBuildMade) {
  const std::string binary = find_market_binary();
  // An empty path means not found, so this has to stop the test before the path is taken apart.
  ASSERT_FALSE(binary.empty());
  EXPECT_EQ(std::filesystem::path(binary).filename(), "kestrani-market");
  EXPECT_EQ(::access(binary.c_str(), X_OK), 0);
}

TEST(MarketLauncher, StartsOnAFreePortAnswersAndStopsWithExitCodeZero) {
  test::TempDir dir;
  MarketLauncher market;
  MarketStartOptions options;
  options.extra_args = {"--shops", "5", "--verbose"};
  options.error_log = dir.file("market.log");
  std::string error;
  ASSERT_TRUE(market.start(find_market_binary(), options, &error)) << error;
  ASSERT_TRUE(market.running());
  // Kept in a variable because port() goes back to 0 once the simulator has stopped, and the last
  // request still needs the number.
  const int port = market.port();
  ASSERT_GT(port, 0);

  int status = 0;
  const std::string index = test::loopback_request(port, "GET", "market.localhost", "/", &status);
  EXPECT_EQ(status, 200);
  EXPECT_NE(index.find("putong2.shop.localhost"), std::string::npos); // its arguments reached it
  // Its standard error (with --verbose, one line per request) goes to the log file.
  EXPECT_TRUE(test::wait_until([&] {
    // The simulator writes its log in another process, perhaps after the reply has already
    // arrived, so the file is read again until the line shows up.
    return read_file(options.error_log).find("market.localhost") != std::string::npos;
  })) << read_file(options.error_log);

  EXPECT_EQ(market.stop(), 0);
  EXPECT_FALSE(market.running());
  EXPECT_EQ(market.port(), 0);
  EXPECT_EQ(market.pid(), -1);
  EXPECT_EQ(test::loopback_request(port, "GET", "market.localhost", "/", &status), "");
  // The status was 200 after the first request. A request that gets no answer must set it to 0 and
  // not leave the old value standing.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(market.stop(), 0); // a second stop keeps the code
}

TEST(MarketLauncher, StopsOnSigtermAloneWhenItsInputIsKept) {
  MarketLauncher market;
  MarketStartOptions options;
  // With its input left open, the simulator has only the signal to react to. An exit code of 0
  // shows that it handles SIGTERM and ends by itself; if the signal had killed it, the code would
  // be 128 + SIGTERM.
  options.end_input_on_stop = false;
  std::string error;
  ASSERT_TRUE(market.start(find_market_binary(), options, &error)) << error;
  EXPECT_EQ(market.stop(), 0);
}

TEST(MarketLauncher, RunsInItsOwnProcessGroupOnlyWhenAsked) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own);
    MarketLauncher market;
    MarketStartOptions options;
    options.own_process_group = own;
    std::string error;
    ASSERT_TRUE(market.start(find_market_binary(), options, &error)) << error;
    ASSERT_GT(market.pid(), 0);
    // The leader of a process group has a pid equal to the group's id. Without the option the
    // child stays in the group of the test program, which a signal sent to that whole group would
    // reach too.
    EXPECT_EQ(::getpgid(market.pid()), own ? market.pid() : ::getpgrp());
    EXPECT_EQ(market.stop(), 0);
  }
}

TEST(MarketLauncher, BadArgumentsGiveAnErrorWithItsExitCodeAndLog) {
  test::TempDir dir;
  MarketLauncher market;
  MarketStartOptions options;
  options.extra_args = {"--no-such-option"};
  options.error_log = dir.file("market.log");
  std::string error;
  EXPECT_FALSE(market.start(find_market_binary(), options, &error));
  EXPECT_FALSE(market.running());
  // The message is made of three parts, checked one by one: what went wrong, the exit code, and
  // where the log is. The number itself is left open, so the simulator may change it.
  EXPECT_NE(error.find("did not say which port it listens on"), std::string::npos) << error;
  EXPECT_NE(error.find("it ended with exit code"), std::string::npos) << error;
  EXPECT_NE(error.find("(see " + options.error_log + ")"), std::string::npos) << error;
  // Codes from 128 up stand for death by a signal, as in 128 + SIGKILL. A value from 1 to 127
  // therefore means that the simulator gave up by itself.
  EXPECT_GT(market.exit_code(), 0);
  EXPECT_LT(market.exit_code(), 128);
  EXPECT_EQ(market.stop(), market.exit_code());
  EXPECT_NE(read_file(options.error_log).find("no-such-option"), std::string::npos)
      << read_file(options.error_log);
}

TEST(MarketLauncher, AMissingBinaryGivesAClearError) {
  test::TempDir dir;
  const std::string missing = dir.file("kestrani-market");
  MarketLauncher market;
  std::string error;
  EXPECT_FALSE(market.start(missing, {}, &error));
  EXPECT_EQ(error, "cannot start " + missing + ": No such file or directory");
  EXPECT_FALSE(market.running());
  // No program ever ran, so there is no exit code to keep and stop() gives -1.
  EXPECT_EQ(market.stop(), -1);

  EXPECT_FALSE(market.start("", {}, &error));
  EXPECT_NE(error.find("kestrani-market"), std::string::npos) << error;
}

TEST(MarketLauncher, AProgramThatNamesNoPortInTimeIsStopped) {
  test::TempDir dir;
  // Says something else, then waits for the end of its input (cat copies
  // nothing, since nothing is written to it).
  const std::string chatty = write_script(dir, "chatty", "echo hello; exec cat");
  MarketLauncher market;
  MarketStartOptions options;
  options.port_deadline = 200ms;
  std::string error;
  EXPECT_FALSE(market.start(chatty, options, &error));
  EXPECT_NE(error.find("it said \"hello\""), std::string::npos) << error;
  // The script was still waiting for input when the start was given up. Unlike a simulator with
  // bad arguments it had not ended by itself, so the message must not speak of an exit code.
  EXPECT_EQ(error.find("exit code"), std::string::npos) << error;
  // Stopped by the end of its input or SIGTERM, whichever came first.
  EXPECT_TRUE(market.exit_code() == 0 || market.exit_code() == 128 + SIGTERM) << market.exit_code();

  // Says nothing at all, even to the end of its input: the deadline ends the wait.
  const std::string silent = write_script(dir, "silent", "exec cat");
  const auto began = std::chrono::steady_clock::now();
  // The same launcher is used again after a failed start. Its port deadline is still 200 ms, and
  // the limit of 3 s leaves room for a slow machine while still catching an endless wait.
  EXPECT_FALSE(market.start(silent, options, &error));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  EXPECT_NE(error.find("did not say which port it listens on"), std::string::npos) << error;
  EXPECT_FALSE(market.running());
}

TEST(MarketLauncher, OneThatIgnoresSigtermIsKilledAfterTheDeadline) {
  test::TempDir dir;
  // A signal ignored by the shell stays ignored after exec, so cat does not end on SIGTERM either.
  // The port line comes first, which lets the start succeed.
  const std::string stubborn = write_script(
      dir, "stubborn", "trap '' TERM; echo 'listening on http://127.0.0.1:5'; exec cat >/dev/null");
  MarketLauncher market;
  MarketStartOptions options;
  options.end_input_on_stop = false; // its input stays open, so only SIGKILL ends it
  options.stop_deadline = 300ms;
  std::string error;
  ASSERT_TRUE(market.start(stubborn, options, &error)) << error;
  EXPECT_EQ(market.port(), 5);
  // Taken before the stop, because pid() gives -1 afterwards.
  const pid_t pid = market.pid();
  EXPECT_EQ(market.stop(), 128 + SIGKILL);
  // Signal 0 sends nothing and only asks whether the process exists. One that has ended but was
  // not waited for would still be found, so a failure here shows that it was collected too.
  EXPECT_NE(::kill(pid, 0), 0); // gone and waited for
}

} // namespace
} // namespace kestrani
