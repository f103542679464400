/*
 * Searches small HTML fragments with crawler_search_all and CrawlerPattern::search_all and checks
 * what the numbered groups hold. Both return matches in page order, with group 0 as the whole
 * match; groups_of pulls one group out of each so that a test can compare complete lists. An
 * invalid pattern, broken UTF-8, empty matches and a search that runs into its limit have tests of
 * their own. The hit_limit flag tells a search that was cut short from one that reached the end.
 */
#include "regex/crawler_search.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrani {
namespace {

// The listing crawler's "新天猫" item pattern and "店铺街" price pattern.
constexpr std::string_view kTmallItem =
    "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>";
constexpr std::string_view kStreetPrice = "<strong>(.*?) 元</strong>";

std::vector<std::string> groups_of(const std::vector<CrawlerMatch>& matches, size_t group) {
  std::vector<std::string> out;
  for (const auto& match : matches)
    out.push_back(match.group(group));
  return out;
}

TEST(CrawlerSearch, FindsAllMatchesWithNumberedGroupsInPageOrder) {
  const std::string page =
      "<A CLASS=\"item-name\" data-x=\"1\" HREF=\"//detail/item.htm?id=101&rn=a\" "
      "TARGET=\"_blank\">连衣裙\n夏</A>"
      "<div>noise</div>"
      "<a class=\"item-name\" data-x=\"2\" href=\"//detail/item.htm?id=202&rn=b\" "
      "target=\"_blank\">T恤</a>";
  // Starts as true so that the check below proves the search writes the flag even when no limit
  // was hit.
  bool hit_limit = true;
  auto matches = crawler_search_all(kTmallItem, page, &hit_limit);
  EXPECT_FALSE(hit_limit);
  ASSERT_EQ(matches.size(), 2u);
  // The lazy group runs up to the quote before the target attribute, so the rest of the query
  // belongs to it.
  EXPECT_EQ(groups_of(matches, 1), (std::vector<std::string>{"101&rn=a", "202&rn=b"}));
  EXPECT_EQ(groups_of(matches, 2), (std::vector<std::string>{"连衣裙\n夏", "T恤"}));
  // The whole match and two groups; number 3 is past the end and reads as empty.
  EXPECT_EQ(matches[1].groups.size(), 3u);
  EXPECT_EQ(matches[1].group(0).substr(0, 20), "<a class=\"item-name\"");
  EXPECT_EQ(matches[1].group(3), "");
}

TEST(CrawlerSearch, EachSearchGoesOnWhereThePreviousMatchEnded) {
  // The first match takes "a1a", so the next search starts at "2a3a" and the 2 is never between
  // two available a's.
  auto matches = crawler_search_all("a(.*?)a", "a1a2a3a");
  EXPECT_EQ(groups_of(matches, 1), (std::vector<std::string>{"1", "3"}));
}

TEST(CrawlerSearch, MatchesChineseLiteralsByteForByte) {
  const std::string page = "<strong>12.50 元</strong><strong>8 元</strong><STRONG>x 元</STRONG>";
  EXPECT_EQ(groups_of(crawler_search_all(kStreetPrice, page), 1),
            (std::vector<std::string>{"12.50", "8", "x"}));
}

TEST(CrawlerSearch, EmptyMatchesDoNotLoop) {
  // One empty match before each letter and one at the end.
  auto matches = crawler_search_all("x*", "ab");
  EXPECT_EQ(matches.size(), 3u);
}

TEST(CrawlerSearch, InvalidPatternFindsNothing) {
  CrawlerPattern pattern("<a (.*?");
  EXPECT_FALSE(pattern.valid());
  EXPECT_EQ(pattern.pattern(), "<a (.*?");
  bool hit_limit = true;
  EXPECT_TRUE(pattern.search_all("<a (x", &hit_limit).empty());
  EXPECT_FALSE(hit_limit);
}

TEST(CrawlerSearch, InvalidUtf8InThePageIsNoObstacle) {
  // The stray bytes come back unchanged: the page is searched as it is, not repaired.
  auto matches = crawler_search_all("<em>(.*?)</em>", "\xFF<em>1\xC3</em>\xE4");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].group(1), "1\xC3");
}

TEST(CrawlerSearch, HostilePageStopsAtTheLimitAndKeepsEarlierMatches) {
  // One good item, then a run of items that never close with "</a>": from
  // every start the lazy groups try every later "target" against the rest of
  // the page, which without a limit takes minutes.
  std::string page = "<a class=\"item-name\" x href=\"?id=7\" target=\"_blank\">ok</a>";
  for (int i = 0; i < 3'000; ++i)
    page += "<a class=\"item-name\" x href=\"?id=1\" target=\"_blank\">t ";
  bool hit_limit = false;
  CrawlerPattern pattern(kTmallItem);
  auto matches = pattern.search_all(page, &hit_limit);
  EXPECT_TRUE(hit_limit);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].group(2), "ok");
}

TEST(CrawlerSearch, OnePatternServesManyThreads) {
  CrawlerPattern pattern(kStreetPrice);
  std::string page;
  for (int i = 0; i < 500; ++i)
    page += "<li><strong>" + std::to_string(i) + " 元</strong></li>";
  // Sized before the threads start, so each thread writes its own slot without a lock and nothing
  // is moved.
  std::vector<size_t> counts(4);
  std::vector<std::string> last(4);
  {
    // The jthreads join when this block ends, before the results are read.
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < counts.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          auto matches = pattern.search_all(page);
          counts[t] = matches.size();
          last[t] = matches.empty() ? "" : matches.back().group(1);
        }
      });
    }
  }
  for (size_t t = 0; t < counts.size(); ++t) {
    EXPECT_EQ(counts[t], 500u);
    EXPECT_EQ(last[t], "499");
  }
}

} // namespace
} // namespace kestrani
