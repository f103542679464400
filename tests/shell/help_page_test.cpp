/*
 * Checks the help page in its two steps: working out the facts it shows from the endpoints and the
 * home folder, then putting them into the page text in place of the {{NAME}} marks.
 */
#include "shell/help_page.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(HelpPage, FactsFollowTheEndpointsInUse) {
  const HelpPageFacts facts = help_page_facts(Endpoints::for_local_market(23456), "/home/me/k");
  EXPECT_EQ(facts.offer_address, "http://detail.localhost:23456/offer/600000000001.html");
  EXPECT_EQ(facts.list_address, "http://putong.shop.localhost:23456/page/offerlist_9011.htm");
  EXPECT_EQ(facts.shop_address, "http://putong.shop.localhost:23456/");
  EXPECT_EQ(facts.market_address, "http://market.localhost:23456/");
  EXPECT_EQ(facts.max_items, 1000);
  EXPECT_EQ(facts.log_folder, "/home/me/k/logs");

  Endpoints real;
  // The shop's host is derived from the offer detail host by putting "putong.shop." in place of
  // "detail.", so detail.example.com gives putong.shop.example.com, without a port since none was
  // set.
  real.offer_detail_host = "detail.example.com";
  EXPECT_EQ(help_page_facts(real, "/h").shop_address, "http://putong.shop.example.com/");
}

TEST(HelpPage, PlaceholdersAreFilledAndEscaped) {
  HelpPageFacts facts = help_page_facts(Endpoints::for_local_market(1), "/h");
  facts.offer_address = "http://x/\"><script>a&b</script>";
  const std::string page = "<a href=\"{{OFFER_ADDRESS}}\">{{MAX_ITEMS}}/{{SPLIT_FIRST}}</a> "
                           "{{UNKNOWN}} {{ {{LOG_FOLDER}}";
  // SPLIT_FIRST is one more than MAX_ITEMS, 1001 after 1000. An unknown name stays as written, and
  // the lone "{{" must not swallow the real mark that follows it.
  EXPECT_EQ(fill_help_page(page, facts),
            "<a href=\"http://x/&quot;&gt;&lt;script&gt;a&amp;b&lt;/script&gt;\">1000/1001</a> "
            "{{UNKNOWN}} {{ /h/logs");
  EXPECT_EQ(fill_help_page("", facts), "");
  EXPECT_EQ(fill_help_page("{{", facts), "{{");
}

} // namespace
} // namespace kestrani
