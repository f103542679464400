/*
 * Checks rewrite_links in two ways: against hand-written results, and against a slower reference
 * built on replace_all_nocase that handles one link at a time. The known cases run through both
 * functions, so the reference is itself held to the expected strings before the random test relies
 * on it. The random test then builds small texts and rewrite lists and requires equal output from
 * both.
 */
#include "generation/link_rewrite.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrani {
namespace {

// What the description step did before: each link replaced everywhere, one
// after the other, in the order of the list.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string one_link_after_the_other(std::string text, const std::vector<LinkRewrite>& rewrites) {
  for (const LinkRewrite& r : rewrites)
    text = replace_all_nocase(text, r.link, r.replacement);
  return text;
}

TEST(RewriteLinks, KnownCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<LinkRewrite> rewrites;
    std::string expected;
  };
  const Case cases[] = {
      {"every appearance",
       "<img src=\"http://a/1.jpg\"> <b>http://a/1.jpg</b>",
       {{"http://a/1.jpg", "file:///p/1.jpg"}},
       "<img src=\"file:///p/1.jpg\"> <b>file:///p/1.jpg</b>"},
      {"letter case ignored", "X HTTP://A/1.JPG Y", {{"http://a/1.jpg", ""}}, "X  Y"},
      {"shorter link first takes the prefix",
       "\"http://a/1.jpg?x\"",
       {{"http://a/1.jpg", "L"}, {"http://a/1.jpg?x", "M"}},
       "\"L?x\""},
      {"longer link first takes it all",
       "\"http://a/1.jpg?x\" \"http://a/1.jpg\"",
       {{"http://a/1.jpg?x", "M"}, {"http://a/1.jpg", "L"}},
       "\"M\" \"L\""},
      {"the same link twice: the first wins",
       "http://a/1",
       {{"http://a/1", "A"}, {"http://A/1", "B"}},
       "A"},
      {"links not in the text",
       "plain http://b/2 text",
       {{"http://a/1", "A"}},
       "plain http://b/2 text"},
      {"nothing to do", "http://a/1", {}, "http://a/1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite_links(c.text, c.rewrites), c.expected) << c.name;
    EXPECT_EQ(one_link_after_the_other(c.text, c.rewrites), c.expected) << c.name;
  }
}

// Random descriptions of links and filler whose addresses share prefixes and
// letter cases: one pass gives what replacing one link after the other gave.
TEST(RewriteLinks, SameOutcomeAsOneLinkAfterTheOther) {
  // The fixed seed lets a failing round be reproduced by running the test again.
  std::mt19937 random(31);
  // Gives 0 to n - 1; n must be positive, since the remainder by zero is undefined.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string address_bytes = "abAB.1/";
  const std::string filler_bytes = "xab \"<>.";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> addresses;
    // At least one address is made, so the later picks from this list never get a size of zero.
    for (int i = 0, n = 1 + pick(6); i < n; ++i) {
      std::string address;
      for (int k = 0, length = 1 + pick(5); k < length; ++k)
        address += address_bytes[static_cast<size_t>(pick(static_cast<int>(address_bytes.size())))];
      addresses.push_back(address);
    }
    std::string text;
    for (int piece = 0, n = pick(12); piece < n; ++piece) {
      if (pick(2) == 0) {
        std::string link = (pick(3) == 0 ? "HTTP://" : "http://") +
                           addresses[static_cast<size_t>(pick(static_cast<int>(addresses.size())))];
        text += link;
      } else {
        text += filler_bytes[static_cast<size_t>(pick(static_cast<int>(filler_bytes.size())))];
      }
    }
    std::vector<LinkRewrite> rewrites;
    // The list may be empty or hold the same address twice; the index in the replacement shows
    // which entry won.
    for (int i = 0, n = pick(6); i < n; ++i) {
      const std::string& address =
          addresses[static_cast<size_t>(pick(static_cast<int>(addresses.size())))];
      rewrites.push_back({"http://" + (pick(4) == 0 ? upper(address) : address),
                          pick(2) == 0 ? std::string() : "file:///p/" + std::to_string(i)});
    }
    // Stops at the first mismatch, printing the round and its input text.
    ASSERT_EQ(rewrite_links(text, rewrites), one_link_after_the_other(text, rewrites))
        << "round " << round << ": " << text;
  }
}

} // namespace
} // namespace kestrani
