// Bad input: one clear line on standard error, a non-zero exit, nothing written.
#include "cli/cli_app.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"

#include "core/file_io.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace kestrani::cli {
namespace {

// What one call of run_cli left behind: its return value and the full text of both streams.
struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// Calls run_cli inside the test process, with string streams in place of the terminal. No child is
// started, so a variable that a test sets with setenv is seen directly by the code under test.
Result run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.code = run_cli(args, CliIo{out, err, false});
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A check
// for exactly 1 therefore also demands that the message ends its line.
size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Help that was asked for is a success: it goes to standard output and leaves standard error
// empty. The words are searched as plain substrings, so their order and the layout of the text are
// free.
TEST(CliHelp, EachCommandExplainsItself) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"--help"}, {"generate", "collect", "demo", "--home", "Exit codes"}},
      {{"generate", "--help"},
       {"--list", "--out", "--type", "--desc-pictures", "--no-desc-pictures", "--taobao-only",
        "--fail-mode", "--rate", "--block-wait"}},
      {{"collect", "--help"},
       {"--mode", "single", "shop", "--list", "--append", "ADDRESS", "--rate", "--block-wait"}},
      {{"demo", "--help"}, {"--out", "simulator"}},
  };
  for (const auto& [args, words] : cases) {
    SCOPED_TRACE(args[0]);
    Result r = run(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.err, "");
    for (const std::string& word : words)
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

// Every case names a home folder that must stay uncreated.
struct BadInput {
  // "HOME" is replaced only as a whole argument, "DIR" wherever an argument begins with it.
  std::vector<std::string> args; // "HOME" and "DIR" are replaced
  std::string says;              // part of the one line on standard error
};

TEST(CliInput, BadInputGivesOneLineAndWritesNothing) {
  test::TempDir dir;
  const std::string list = dir.file("list.txt");
  // One well-formed row, so that a case using this list is refused for its options and not for the
  // list.
  ASSERT_TRUE(write_file_atomically(list, "t||1||2.00||http://a/\r\n"));
  const BadInput cases[] = {
      {{}, "subcommand is required"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"generate"}, "--list is required"},
      {{"generate", "--list", "DIR/missing.txt"}, "missing.txt cannot be opened"},
      {{"generate", "--list", "DIR"}, "is not a file"},
      {{"generate", "--list", list, "--type", "6"}, "--type"},
      {{"generate", "--list", list, "--type", "five"}, "--type"},
      {{"generate", "--list", list, "--fail-mode", "0"}, "--fail-mode"},
      {{"generate", "--list", list, "--desc-pictures", "--no-desc-pictures"},
       "--desc-pictures and --no-desc-pictures cannot both be given"},
      {{"generate", "--list", list, "--out", "DIR/no/such/folder.csv"}, "does not exist"},
      {{"generate", "--list", list, "--out", "DIR"}, "is a folder"},
      {{"generate", "--list", list, "--out", "DIR/.csv"}, "has no name before its first dot"},
      {{"generate", "--list", list, "--bogus"}, "--bogus"},
      {{"generate", "--list", list, "--rate", "-1"}, "--rate"},
      {{"generate", "--list", list, "--rate", "fast"}, "--rate"},
      {{"generate", "--list", list, "--block-wait", "3601"}, "--block-wait"},
      {{"collect", "--mode", "shop", "--rate", "1001", "http://a/"}, "--rate"},
      {{"collect", "--mode", "shop", "--block-wait", "-3", "http://a/"}, "--block-wait"},
      {{"collect", "http://a/"}, "--mode is required"},
      {{"collect", "--mode", "all", "http://a/"}, "--mode"},
      {{"collect", "--mode", "shop"}, "ADDRESS is required"},
      {{"collect", "--mode", "shop", "--list", "DIR/none/x.txt", "http://a/"}, "does not exist"},
      {{"demo", "--home", "HOME"}, "leave out --home"},
      {{"generate", "--list", list, "--out", ""}, "--out was given an empty value"},
      {{"generate", "--list", ""}, "--list was given an empty value"},
      {{"collect", "--mode", "shop", "--list", "", "http://a/"}, "--list was given an empty value"},
      {{"demo", "--out", ""}, "--out was given an empty value"},
  };
  for (const BadInput& c : cases) {
    std::vector<std::string> args;
    // A case that brings its own --home keeps it; the others get one in front. The first case has
    // no arguments at all and so runs with --home alone, which still lacks a subcommand.
    if (std::find(c.args.begin(), c.args.end(), "--home") == c.args.end())
      args = {"--home", dir.file("home")};
    // Taken by value because the table is const and the placeholder is replaced in the copy.
    // "DIR/missing.txt" loses its first three characters and becomes the temporary folder followed
    // by "/missing.txt"; "DIR" alone becomes the folder itself.
    for (std::string arg : c.args) {
      if (arg == "HOME")
        arg = dir.file("home");
      else if (arg.rfind("DIR", 0) == 0)
        arg = dir.path() + arg.substr(3);
      args.push_back(arg);
    }
    SCOPED_TRACE(c.says);
    Result r = run(args);
    EXPECT_EQ(r.code, kExitBadInput);
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("kestrani-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // All cases share one temporary folder. A home folder created by one case would still be there
    // for the next ones, so the first failure in the log is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(dir.file("home")));
  }
}

// An empty --home must be an error and not count as "option not given", which would send the run
// to the folder in KESTRANI_HOME. The option is tried both before and after the subcommand.
TEST(CliInput, AnEmptyHomeFolderIsRefusedNotTakenForTheDefault) {
  test::TempDir dir;
  const std::string list = dir.file("list.txt");
  ASSERT_TRUE(write_file_atomically(list, "t||1||2.00||http://a/\r\n"));
  // The default home folder must not be touched: point it somewhere to look at.
  const std::string fallback = dir.file("default-home");
  ::setenv("KESTRANI_HOME", fallback.c_str(), 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--home", "", "generate", "--list", list},
        std::vector<std::string>{"collect", "--home", "", "--mode", "single", "http://a/"}}) {
    Result r = run(args);
    // EXPECT and not ASSERT after setenv: a fatal failure would return before unsetenv and leave
    // the variable set for later tests in the same process.
    EXPECT_EQ(r.code, kExitBadInput) << r.err;
    EXPECT_EQ(r.err, "kestrani-cli: --home was given an empty value\n");
  }
  ::unsetenv("KESTRANI_HOME");
  EXPECT_FALSE(std::filesystem::exists(fallback));
}

// Two ways for a home path to be unusable: it is a plain file, or its parent is one. Either way
// both commands must refuse with one line that names the path as it was given.
TEST(CliInput, AHomeFolderThatIsNoFolderIsRefused) {
  test::TempDir dir;
  const std::string list = dir.file("list.txt");
  ASSERT_TRUE(write_file_atomically(list, "t||1||2.00||http://a/\r\n"));
  ASSERT_TRUE(write_file_atomically(dir.file("plain"), "x"));
  for (const std::string& home : {dir.file("plain"), dir.file("plain/below")}) {
    SCOPED_TRACE(home);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--home", home, "generate", "--list", list},
          std::vector<std::string>{"collect", "--home", home, "--mode", "single", "http://a/"}}) {
      Result r = run(args);
      EXPECT_EQ(r.code, kExitBadInput);
      EXPECT_EQ(line_count(r.err), 1u) << r.err;
      EXPECT_NE(r.err.find(home), std::string::npos) << r.err;
    }
  }
  // The file in the way must come through with its single byte unchanged.
  Bytes bytes;
  ASSERT_TRUE(read_file(dir.file("plain"), bytes));
  EXPECT_EQ(bytes, "x");
}

// User info ends at the last "@" before the path, so "a@b@host" is shown as "host", while the "@"
// in "/p@q/" belongs to the path and stays. The query and the fragment are dropped; the port is
// kept.
TEST(CliMessages, AnAddressIsShownWithoutUserInfoOrQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://config.localhost:18688/logo.xml", "http://config.localhost:18688/logo.xml"},
      {"http://user:pw@config.localhost:1/logo.xml?token=s#x",
       "http://config.localhost:1/logo.xml"},
      {"http://a@b@host/x", "http://host/x"},
      {"http://host/p@q/logo.xml", "http://host/p@q/logo.xml"},
  };
  for (const auto& [address, shown] : cases)
    EXPECT_EQ(address_for_messages(address), shown) << address;
}

} // namespace
} // namespace kestrani::cli
