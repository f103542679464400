/*
 * Turns the HTML of a listing page into offers. read_listing_page tries the layouts in table
 * order, and the first whose item pattern matches decides; that layout's price pattern is then run
 * over the same page. offer_from_match maps the captured groups of each item to id, title and
 * address.
 */
#include "collection/listing_page.h"

#include "core/text.h"
#include "regex/crawler_search.h"

#include <array>

namespace kestrani {

namespace {

// Items and prices are matched by separate patterns. The order of the item's groups differs
// between layouts, so a changed item pattern must be kept in step with its case in
// offer_from_match.
struct StyleRule {
  PageStyle style;
  std::string_view name;
  CrawlerPattern item;
  CrawlerPattern price;
};

// Compiled once; CrawlerPattern is immutable and shared by every crawler thread.
const std::array<StyleRule, 4>& style_rules() {
  // The array order is the order of trial. Wangpu expects href directly after the class, while
  // NewTmall allows other attributes between them.
  static const std::array<StyleRule, 4> rules = {{
      {PageStyle::Plain, "普通",
       CrawlerPattern("<div class=\"image\">\n\t<a href=\"(.*?)\" title=\"(.*?)\" "
                      "target=\"_blank\">\n\t\t<"),
       CrawlerPattern("\">&yen;</span>\n        \t<em>(.*?)</em>")},
      {PageStyle::Wangpu, "旺铺",
       CrawlerPattern("<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>"),
       CrawlerPattern("<span class=\"c-price\">(.*?)</span>")},
      {PageStyle::ShopStreet, "店铺街",
       CrawlerPattern("<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">"),
       CrawlerPattern("<strong>(.*?) 元</strong>")},
      {PageStyle::NewTmall, "新天猫",
       CrawlerPattern(
           "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>"),
       CrawlerPattern("<span class=\"c-price\">(.*?)</span>")},
  }};
  return rules;
}

std::string item_address(std::string_view taobao_item_host, std::string_view offer_id) {
  std::string address = "http://";
  address.append(taobao_item_host).append("/item.htm?id=").append(offer_id);
  return address;
}

// Id, title and address of one item match, by the layout's rule.
ListedOffer offer_from_match(PageStyle style, const CrawlerMatch& match,
                             std::string_view taobao_item_host) {
  ListedOffer offer;
  switch (style) {
  case PageStyle::Plain:
    // The id is cut out of the link itself: one containing "offer/123.html" gives 123.
    offer.offer_id = find_between(match.group(1), "offer/", ".html");
    offer.title = match.group(2);
    offer.address = match.group(1);
    break;
  case PageStyle::Wangpu:
    offer.offer_id = match.group(1);
    offer.title = match.group(2);
    break;
  case PageStyle::ShopStreet:
    offer.offer_id = match.group(2);
    offer.title = match.group(1);
    break;
  case PageStyle::NewTmall:
    // The id is followed by further parameters; an id without them is not taken.
    offer.offer_id = text_before_first(match.group(1), "&");
    offer.title = match.group(2);
    break;
  case PageStyle::None:
    break;
  }
  // Plain captures a complete link and keeps it; the other layouts capture only an id, from which
  // the address is built.
  if (style != PageStyle::Plain)
    offer.address = item_address(taobao_item_host, offer.offer_id);
  return offer;
}

} // namespace

std::string_view page_style_name(PageStyle style) {
  for (const StyleRule& rule : style_rules())
    if (rule.style == style)
      return rule.name;
  return {};
}

ListingPage read_listing_page(std::string_view page, std::string_view taobao_item_host) {
  ListingPage result;
  if (page.empty())
    return result;
  for (const StyleRule& rule : style_rules()) {
    const std::vector<CrawlerMatch> items = rule.item.search_all(page);
    if (items.empty())
      continue;
    const std::vector<CrawlerMatch> prices = rule.price.search_all(page);
    result.style = rule.style;
    for (size_t i = 0; i < items.size(); ++i) {
      ListedOffer offer = offer_from_match(rule.style, items[i], taobao_item_host);
      if (offer.offer_id.empty())
        continue;
      // The index is that of the item match, not of the offers kept, so a skipped item still uses
      // up its price. If the second of three items has no id, the two offers get the first and
      // third price.
      if (i < prices.size())
        offer.price = prices[i].group(1);
      result.offers.push_back(std::move(offer));
    }
    // The first matching layout is final, even if all its items lacked an id; the result then has
    // a style but no offers.
    break;
  }
  return result;
}

} // namespace kestrani
