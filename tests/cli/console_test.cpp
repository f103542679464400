/*
 * Checks line splitting, the escaping of control characters, the handling of the progress bar and
 * the bar's text. A Console takes an output stream, an error stream and a flag: with the flag on,
 * progress text goes to the error stream and is wiped before a log line appears; with it off,
 * progress writes nothing. String streams take the place of the terminal, so exact bytes can be
 * compared.
 */
#include "cli/console.h"
#include "cli/progress_bar.h"

#include <gtest/gtest.h>
#include <sstream>

namespace kestrani::cli {
namespace {

TEST(Console, SplitsLogTextIntoLines) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"\r\n\r\n", {"", ""}},
      {"a\rb\r\n", {"a\rb"}}, // only a CR before the LF is a line end
  };
  for (const auto& [text, lines] : cases)
    EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(Console, ControlCharactersFromPagesAreNotWrittenRaw) {
  // The NUL case passes the length 3, as a string built from the bare literal would end at the
  // NUL. The csi literal is split before 31m because a hex escape swallows all hex digits that
  // follow it.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("a\0b", 3), "a\\x00b"},
      {"title\x1b]0;owned\x07 \x1b[2J", "title\\x1B]0;owned\\x07 \\x1B[2J"},
      {"over\rwrite", "over\\x0Dwrite"},
      {"del\x7f", "del\\x7F"},
      {"csi \xc2\x9b"
       "31m",
       "csi \\u009B31m"},
      {"tab\tand 中文 é", "tab\tand 中文 é"},
  };
  for (const auto& [line, shown] : cases) {
    std::ostringstream out;
    std::ostringstream err;
    Console console(out, err, false);
    console.print(line + "\r\n");
    console.error(line);
    EXPECT_EQ(out.str(), shown + "\n") << shown;
    EXPECT_EQ(err.str(), shown + "\n") << shown;
  }
}

TEST(Console, LogLinesClearTheProgressBarFirst) {
  std::ostringstream out;
  std::ostringstream err;
  Console console(out, err, true);
  console.progress("[##..] 1/2");
  console.print("2014年4月26日6时40分5秒 线程：1 第：1/2 个宝贝 下载完成！\r\n");
  console.progress("[####] 2/2");
  console.end_progress();
  EXPECT_EQ(out.str(), "2014年4月26日6时40分5秒 线程：1 第：1/2 个宝贝 下载完成！\n");
  EXPECT_EQ(err.str(), "\r\033[K[##..] 1/2\r\033[K\r\033[K[####] 2/2\n");

  std::ostringstream quiet_err;
  Console quiet(out, quiet_err, false);
  quiet.progress("[##..] 1/2");
  quiet.end_progress();
  quiet.error("kestrani-cli: x");
  EXPECT_EQ(quiet_err.str(), "kestrani-cli: x\n");
}

TEST(ProgressBar, ShowsCountRateAndTimeLeft) {
  EXPECT_EQ(progress_line(0, 40, 0.0, 10), "[..........]  0/40");
  // 10 items in 5 s make 2.0/s, so the 30 left need 15 s.
  EXPECT_EQ(progress_line(10, 40, 5.0, 10), "[##........]  10/40  2.0/s  0:15 left");
  EXPECT_EQ(progress_line(40, 40, 8.0, 10), "[##########]  40/40  5.0/s");
  EXPECT_EQ(progress_line(0, 0, 1.0, 4), "[####]  0/0");
  // The time left uses the unrounded rate: 999 items at 0.01/s take 99900 s, which is 27:45:00,
  // though the rate shows as 0.0.
  EXPECT_EQ(progress_line(1, 1000, 100.0, 4), "[....]  1/1000  0.0/s  27:45:00 left");
  EXPECT_EQ(duration_text(59), "0:59");
  EXPECT_EQ(duration_text(3600), "1:00:00");
  EXPECT_EQ(duration_text(-5), "0:00");
}

} // namespace
} // namespace kestrani::cli
