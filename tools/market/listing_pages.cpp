// Shop listing pages in the four layouts. The markup around each offer is
// what the collector's patterns look for, tab for tab and blank for blank.
#include "core/codepage.h"
#include "core/text.h"
#include "market/det_random.h"
#include "market/pages.h"

namespace kestrani::market {

namespace {

// What one address lists, before it is cut into pages: render takes the slice for the page asked
// for, while the count shown is that of the whole list.
struct Listing {
  // Indexes into catalogue.offers(), not offer ids.
  std::vector<size_t> offers;
  bool search_form = false; // the count reads "共搜索到<em>N</span></em>个符合条件的产品"
  bool always_page_count = false; // the shop listing shows its page count even for one page
  std::string heading;
};

// The values one entry shows, still unescaped. The layout functions escape the title but insert
// price and picture as they are. Entries that stand for no offer leave id and picture empty.
struct Item {
  std::string id;
  std::string title;
  std::string price;
  std::string picture;
};

// The first match wins when a name occurs twice. The result points into params, so it is valid
// only while that list is left unchanged.
const std::string* param(const QueryParams& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (key == name)
      return &value;
  return nullptr;
}

std::string upper_tags(std::string html) {
  // Upper-cases tag and attribute names (not values, not text) so the page
  // checks that the collector ignores letter case.
  std::string out;
  // Quotes count only inside a tag, so a quotation mark in running text cannot upset the state,
  // and a ">" inside a quoted value does not end the tag. For example, <a href="/x">Hi</a> becomes
  // <A HREF="/x">Hi</A>.
  bool in_tag = false, in_quotes = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    if (!in_tag) {
      if (c == '<')
        in_tag = true;
    } else if (c == '"') {
      in_quotes = !in_quotes;
    } else if (!in_quotes) {
      if (c == '>')
        in_tag = false;
      else if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    }
    out += c;
  }
  return out;
}

std::string classic_item(const Item& item, const std::string& href) {
  const std::string title = html_escape(item.title);
  return "<li class=\"offer-item\">\n<div class=\"image\">\n\t<a href=\"" + href + "\" title=\"" +
         title + "\" target=\"_blank\">\n\t\t<img src=\"" + item.picture + "\" alt=\"" + title +
         "\" />\n\t</a>\n</div>\n<div class=\"price\"><span class=\"yen\">&yen;</span>\n        "
         "\t<em>" +
         item.price + "</em></div>\n<div class=\"title\"><a href=\"" + href +
         "\" target=\"_blank\">" + title + "</a></div>\n</li>\n";
}

std::string wangpu_item(const Item& item, const std::string& href) {
  const std::string title = html_escape(item.title);
  return "<dl class=\"item\">\n<dt class=\"photo\"><a href=\"" + href +
         "\" target=\"_blank\"><img src=\"" + item.picture + "\" alt=\"" + title +
         "\" /></a></dt>\n<dd class=\"detail\">\n<a class=\"item-name\" href=\"" + href +
         "\" target=\"_blank\">" + title +
         "</a>\n<div class=\"attribute\"><span class=\"c-price\">" + item.price +
         "</span></div>\n</dd>\n</dl>\n";
}

std::string street_item(const Item& item, const std::string& href) {
  const std::string title = html_escape(item.title);
  return "<div class=\"item\">\n<div class=\"pic\"><a title=\"" + title + "\"  href=\"" + href +
         "\" target=\"_blank\"><img src=\"" + item.picture +
         "\" /></a></div>\n<div class=\"info\"><a href=\"" + href + "\" target=\"_blank\">" +
         title + "</a><strong>" + item.price + " 元</strong></div>\n</div>\n";
}

// The href goes in unescaped, so the "&rn=" and "&abbucket=" of an offer link reach the page as
// bare ampersands.
std::string tmall_item(const Item& item, const std::string& href) {
  const std::string title = html_escape(item.title);
  return "<dl class=\"item\" data-id=\"" + item.id + "\">\n<dt class=\"photo\"><a href=\"" + href +
         "\" target=\"_blank\"><img src=\"" + item.picture +
         "\" /></a></dt>\n<dd class=\"detail\">\n<a class=\"item-name\" "
         "data-spm-anchor-id=\"a220o.1000855.0.0\" href=\"" +
         href + "\" target=\"_blank\">" + title +
         "</a>\n<div class=\"attribute\"><div class=\"cprice-area\"><span "
         "class=\"symbol\">&yen;</span><span class=\"c-price\">" +
         item.price + "</span></div></div>\n</dd>\n</dl>\n";
}

// One offer in the shop's layout. A skip entry links where the collector finds
// no offer id.
std::string item_html(const Catalogue& catalogue, const Shop& shop, const Item& item, bool skip) {
  const auto port = std::to_string(catalogue.settings().port);
  switch (shop.layout) {
  case PageLayout::classic:
    return classic_item(item, skip ? catalogue.address(shop.host, "/page/creditdetail.htm")
                                   : catalogue.address(kDetailHost, "/offer/" + item.id + ".html"));
  case PageLayout::wangpu:
    // This address starts with "//" and has no scheme, so a reader has to supply one from the
    // page's own address. A skip entry keeps the parameter but leaves its value empty: "id=".
    return wangpu_item(item, "//" + std::string(kTaobaoItemHost) + ":" + port +
                                 "/item.htm?id=" + (skip ? "" : item.id));
  case PageLayout::street:
    return street_item(item,
                       catalogue.address(kTaobaoItemHost, "/item.htm?id=" + (skip ? "" : item.id)));
  case PageLayout::tmall: {
    std::string href = "//" + std::string(kTmallDetailHost) + ":" + port + "/item.htm?id=";
    // Here a skip entry has the id "0" rather than an empty one, so a reader must reject that
    // value too.
    if (skip) {
      href += "0";
    } else {
      // The generator depends on the seed and the offer id alone, so an offer keeps the same 32
      // hex digits on every page and in every request.
      DetRandom random(catalogue.settings().seed, "rn:" + item.id);
      static constexpr char kHex[] = "0123456789abcdef";
      std::string rn;
      for (int i = 0; i < 32; ++i)
        rn += kHex[random.below(16)];
      href += item.id + "&rn=" + rn + "&abbucket=7";
    }
    return tmall_item(item, href);
  }
  }
  return {};
}

std::string count_html(const Listing& listing) {
  const auto count = std::to_string(listing.offers.size());
  if (listing.search_form)
    return "<div class=\"search-count\">共搜索到<em>" + count +
           "</span></em>个符合条件的产品</div>\n";
  return "<div class=\"list-count\">共<em class=\"offer-count\">" + count +
         "</em>条供应信息</div>\n";
}

// The classic and wangpu layouts mark both the current page and the page count with classes. The
// other two mark only the page count and leave the current page as plain text.
std::string pager_html(const Shop& shop, size_t page, size_t pages) {
  if (shop.layout == PageLayout::classic || shop.layout == PageLayout::wangpu)
    return "<div class=\"pager\">第<em class=\"page-current\">" + std::to_string(page) +
           "</em>页 共<em class=\"page-count\">" + std::to_string(pages) + "</em>页</div>\n";
  return "<div class=\"ui-page\">第" + std::to_string(page) + "页 <b class=\"ui-page-s-len\">" +
         std::to_string(pages) + "</b></div>\n";
}

// Builds the whole page as UTF-8 and converts it once at the end. The page number starts at 1 and
// must not be 0, because the slice start is computed from page - 1 in an unsigned type.
Answer render(const Catalogue& catalogue, const Shop& shop, const Listing& listing, size_t page) {
  const size_t per_page = Catalogue::page_size();
  const size_t total = listing.offers.size();
  // Rounds up: if a page held 20 offers, 41 offers would give (41 + 19) / 20 = 3 pages.
  const size_t pages = total == 0 ? 0 : (total + per_page - 1) / per_page;

  std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                     "content=\"text/html; charset=gbk\" />\n<title>" +
                     html_escape(shop.title) + " - " + html_escape(listing.heading) +
                     "</title>\n</head>\n<body>\n<div id=\"header\"><h1>" +
                     html_escape(shop.title) + "</h1></div>\n<div class=\"nav\">\n";
  // These links lead back to the /search.htm branch of shop_page, which looks the category up by
  // scid.
  for (const auto& category : shop.categories)
    html += "<a href=\"/search.htm?search=y&amp;scid=" + category.scid + "&amp;viewType=grid\">" +
            html_escape(category.name) + "</a>\n";
  html += "</div>\n" + count_html(listing) + "<div class=\"offer-list\">\n";

  // A page past the end starts at or beyond total, so the loop does not run and the answer is an
  // ordinary page with an empty list.
  const size_t first = (page - 1) * per_page;
  // Advances on the first page only, because the test below stops before the increment on later
  // ones. Two offers never reach 3 and get just the closing entry; exactly three get both extra
  // entries in a row.
  size_t shown = 0;
  for (size_t i = first; i < total && i < first + per_page; ++i) {
    const Offer& offer = catalogue.offers()[listing.offers[i]];
    const Item item{offer.id, offer.title, offer.listing_price,
                    offer.images.empty() ? std::string() : offer.images.front()};
    html += item_html(catalogue, shop, item, false);
    // The first page carries two entries without an offer: after the third
    // offer and after the last one.
    if (page == 1 && ++shown == 3)
      html += item_html(catalogue, shop, {"", "店铺优惠券 满100减10", "0.00", ""}, true);
  }
  if (page == 1 && total > 0)
    html += item_html(catalogue, shop, {"", "诚信通档案", "0.00", ""}, true);
  html += "</div>\n";
  if (pages > 1 || (listing.always_page_count && pages > 0))
    html += pager_html(shop, page, pages);
  html += "</body>\n</html>\n";
  // Only pages 2, 4 and so on are changed, so walking through one listing meets both letter cases.
  if (shop.layout == PageLayout::classic && page % 2 == 0)
    html = upper_tags(std::move(html));
  // The encoding has to agree with the charset named in this header and in the meta tag above.
  return {200, "text/html;charset=GBK", utf8_to_gbk(html)};
}

// Either identifier is enough for a match. If both are given and belong to different categories,
// the one earlier in the shop's list wins, whichever identifier matched. Null when nothing
// matches.
const Category* category_by(const Shop& shop, const std::string* scid, const std::string* cat_id) {
  for (const auto& category : shop.categories)
    if ((scid != nullptr && category.scid == *scid) ||
        (cat_id != nullptr && category.cat_id == *cat_id))
      return &category;
  return nullptr;
}

// A null category gives an empty listing, so an unknown id is answered with a count of 0 and
// status 200, not with a not-found page.
Listing category_listing(const Category* category) {
  Listing listing;
  listing.search_form = true;
  if (category != nullptr) {
    listing.offers = category->offers;
    listing.heading = category->name;
  }
  return listing;
}

// Text that sanitize_utf8 leaves unchanged is taken as UTF-8; otherwise the raw bytes are
// converted from GBK. Matches keep the order of the shop's offers.
Listing keyword_listing(const Catalogue& catalogue, const Shop& shop, const std::string& raw) {
  // Keywords arrive percent-encoded in GBK (or UTF-8, which is taken as it is).
  const std::string keyword = sanitize_utf8(raw) == raw ? raw : gbk_to_utf8(raw);
  Listing listing;
  listing.search_form = true;
  listing.heading = keyword;
  for (size_t index : shop.offers)
    if (contains_nocase(catalogue.offers()[index].title, keyword))
      listing.offers.push_back(index);
  return listing;
}

// "name-<id>.htm" → id; empty when the path is not of that form.
std::string id_between(std::string_view path, std::string_view prefix) {
  // The length test keeps prefix and ".htm" from overlapping, so the subtraction below cannot
  // wrap. A path with nothing between them also yields an empty id.
  if (path.substr(0, prefix.size()) != prefix || path.size() < prefix.size() + 4 ||
      path.substr(path.size() - 4) != ".htm")
    return {};
  // "/page/category-42.htm" has 21 characters and its prefix 15, which leaves 21 - 15 - 4 = 2 for
  // "42".
  return std::string(path.substr(prefix.size(), path.size() - prefix.size() - 4));
}

} // namespace

// Picks the listing from path and parameters, then leaves paging and markup to render. The
// branches go from special to general, so their order matters.
Answer shop_page(const Catalogue& catalogue, const Shop& shop, std::string_view path,
                 const QueryParams& query) {
  // A listing address that had no "?" gets its page number appended with "&":
  // take what follows the first "&" in the path as parameters too.
  QueryParams params = query;
  std::string_view clean_path = path;
  // "/page/offerlist.htm&pageNum=2" becomes the path "/page/offerlist.htm" plus pageNum 2. These
  // extras go behind the real query, so a parameter present in both keeps its query value.
  if (const auto amp = path.find('&'); amp != std::string_view::npos) {
    for (auto& extra : parse_query(path.substr(amp + 1)))
      params.push_back(std::move(extra));
    clean_path = path.substr(0, amp);
  }
  // Looked up only after the extras are added, since growing params could leave such pointers
  // dangling.
  const std::string* page_text = param(params, "pageNum");
  const long long page_number = page_text == nullptr ? 1 : integer_value(*page_text);
  // Numbers below 1 become 1, and the upper limit keeps the product in render small.
  const size_t page = page_number < 1 ? 1 : static_cast<size_t>(std::min(page_number, 100000LL));
  const std::string* keywords = param(params, "keywords");

  if (clean_path == "/page/offerlist.htm" && keywords == nullptr) {
    Listing listing;
    listing.offers = shop.offers;
    listing.always_page_count = true;
    listing.heading = "供应产品";
    return render(catalogue, shop, listing, page);
  }
  // The branch above has taken the case without keywords, so the pointer is not null here. With
  // scid or catId present, /search.htm ignores the keywords and lists by category.
  if (clean_path == "/page/offerlist.htm" ||
      (clean_path == "/search.htm" && keywords != nullptr && param(params, "scid") == nullptr &&
       param(params, "catId") == nullptr))
    return render(catalogue, shop, keyword_listing(catalogue, shop, *keywords), page);
  if (clean_path == "/search.htm") {
    const std::string* scid = param(params, "scid");
    const std::string* cat_id = param(params, "catId");
    // Lists the same offers as the plain offer list, but with the search wording of the count and
    // no pager when everything fits on one page.
    if (scid == nullptr && cat_id == nullptr) {
      Listing listing;
      listing.offers = shop.offers;
      listing.search_form = true;
      listing.heading = "全部产品";
      return render(catalogue, shop, listing, page);
    }
    return render(catalogue, shop, category_listing(category_by(shop, scid, cat_id)), page);
  }
  // An id in the path is compared with cat_id only, never with scid.
  for (std::string_view prefix : {"/page/offerlist_", "/page/category-"}) {
    const std::string id = id_between(clean_path, prefix);
    if (!id.empty())
      return render(catalogue, shop, category_listing(category_by(shop, nullptr, &id)), page);
  }
  if (clean_path == "/" || clean_path == "/index.htm") {
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=gbk\" />\n<title>" +
                       html_escape(shop.title) + "</title>\n</head>\n<body>\n<h1>" +
                       html_escape(shop.title) +
                       "</h1>\n<a href=\"/page/offerlist.htm\">供应产品</a>\n</body>\n</html>\n";
    return {200, "text/html;charset=GBK", utf8_to_gbk(html)};
  }
  return not_found();
}

} // namespace kestrani::market
