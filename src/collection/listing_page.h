#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// The four layouts a shop or category listing page comes in, in the order in
// which they are tried.
enum class PageStyle { None, Plain, Wangpu, ShopStreet, NewTmall };

// The layout's name as the marketplace calls it ("普通", "旺铺", "店铺街",
// "新天猫"); "" for None.
std::string_view page_style_name(PageStyle style);

// One offer read from a listing page.
struct ListedOffer {
  std::string title;
  std::string price;
  std::string address;
  std::string offer_id;

  bool operator==(const ListedOffer&) const = default;
};

struct ListingPage {
  PageStyle style = PageStyle::None;
  std::vector<ListedOffer> offers; // in page order
};

// Recognises the page's layout (the first whose item pattern matches at least
// once) and reads every offer from it. Matches without an offer id are left
// out; prices pair with items by position, so missing prices leave the later
// offers without one. Addresses of the shop layouts point at
// "http://" + taobao_item_host + "/item.htm?id=" + id. Safe from any thread.
ListingPage read_listing_page(std::string_view page, std::string_view taobao_item_host);

} // namespace kestrani
