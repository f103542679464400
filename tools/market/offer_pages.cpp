// The configuration document, the offer pages and the index page.
#include "core/codepage.h"
#include "market/pages.h"

namespace kestrani::market {

namespace {

// Returns the first value under an exactly matching name, so later repeats are ignored. The
// pointer points into params and is null when the name is absent, which is not the same as a name
// sent with an empty value.
const std::string* param(const QueryParams& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (key == name)
      return &value;
  return nullptr;
}

// The label is UTF-8, like the index page it goes into. The classic layout leaves the switch and
// takes the label after it, as would a value outside the enum.
std::string layout_name(PageLayout layout) {
  switch (layout) {
  case PageLayout::wangpu:
    return "旺铺";
  case PageLayout::street:
    return "店铺街";
  case PageLayout::tmall:
    return "新天猫";
  case PageLayout::classic:
    break;
  }
  return "普通";
}

} // namespace

// Looks at single bytes, which works on UTF-8 because the bytes of a multi-byte character are all
// 0x80 or above and can't match these four. Escape a text once: a second pass would turn &lt; into
// &amp;lt;.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Both attributes go through the catalogue's stored_key and stored_secret, while the gateway
// checks signatures with the credential's app_secret itself.
Answer config_document(const Catalogue& catalogue) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  for (const auto& credential : catalogue.credentials())
    body += "<app appkey=\"" + catalogue.stored_key(credential) + "\" appsecret=\"" +
            catalogue.stored_secret(credential) + "\" />\n";
  body += "</config>\n";
  return {200, "text/xml;charset=UTF-8", body};
}

// Works in two steps: host and path yield an offer id, then one template renders the offer for
// whichever host asked. A path of the wrong form and an unknown id both end in not_found, the
// latter with its own text.
Answer offer_page(const Catalogue& catalogue, std::string_view host, std::string_view path,
                  const QueryParams& params, const Drift* drift) {
  std::string id;
  if (host == kDetailHost) {
    constexpr std::string_view kPrefix = "/offer/";
    constexpr std::string_view kSuffix = ".html";
    // The length test keeps prefix and suffix from overlapping and the id from being empty: 7 + 5
    // = 12 characters are not enough. /offer/42.html has 14, so the id is the 2 characters from
    // position 7.
    if (path.size() <= kPrefix.size() + kSuffix.size() ||
        path.substr(0, kPrefix.size()) != kPrefix ||
        path.substr(path.size() - kSuffix.size()) != kSuffix)
      return not_found();
    id = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  } else {
    const std::string* value = param(params, "id");
    if (path != "/item.htm" || value == nullptr)
      return not_found();
    id = *value;
  }
  // Holding the shared pointer in a local keeps this state alive until the page is built, in case
  // offer points into it. Without drift the catalogue is asked directly.
  const std::shared_ptr<const Drift::Today> today = drift ? drift->today() : nullptr;
  const Offer* offer = today ? Drift::find(catalogue, *today, id) : catalogue.find_offer(id);
  if (offer == nullptr)
    return not_found("Offer Not Found");

  // One flag decides the meta charset, the Content-Type and whether the bytes are converted; the
  // three must agree or the Chinese text is misread. The page is built in UTF-8 and converted once
  // as a whole, so no part may be converted beforehand.
  const bool utf8 = host == kTmallDetailHost;
  const std::string title = html_escape(offer->title);
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                     "content=\"text/html; charset=" +
                     std::string(utf8 ? "utf-8" : "gbk") + "\" />\n";
  page += offer->detail_title_with_blank ? "<title >" + title + "</title>\n"
                                         : "<title>" + title + "</title>\n";
  page += "</head>\n<body>\n<script type=\"text/javascript\">\nvar iDetailConfig = {\n"
          "\toffer_id:\"" +
          offer->id + "\",\n\tmemberid:\"" + offer->member_id + "\",\n\tprice:\"" +
          offer->listing_price + "\"\n};\n</script>\n";
  page += "<div class=\"detail\">\n<h1 class=\"d-title\">" + title + "</h1>\n";
  page += "<div class=\"price\">&yen;" + offer->listing_price + "</div>\n";
  for (const auto& image : offer->images)
    page += "<img src=\"" + html_escape(image) + "\" />\n";
  page += "</div>\n</body>\n</html>\n";
  if (utf8)
    return {200, "text/html;charset=utf-8", page};
  return {200, "text/html;charset=GBK", utf8_to_gbk(page)};
}

Answer market_index(const Catalogue& catalogue) {
  const auto& s = catalogue.settings();
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<title>kestrani-market</title></head><body>\n"
      "<h1>kestrani-market</h1>\n<p>Seed " +
      std::to_string(s.seed) + ", " + std::to_string(catalogue.credentials().size()) +
      " credentials (" + std::to_string(s.bad_credentials) + " unknown to the gateway), key head " +
      std::to_string(s.key_head) + ", secret head " + std::to_string(s.secret_head) + ".</p>\n";
  page += "<h2>Endpoints</h2>\n<ul>\n";
  page += "<li>RemoteConfig: <a href=\"" + catalogue.address(kConfigHost, "/logo.xml") + "\">" +
          catalogue.address(kConfigHost, "/logo.xml") + "</a></li>\n";
  page += "<li>Open API: " + catalogue.address(kGatewayHost, "/openapi/") +
          "param2/1/cn.alibaba.open/offer.get/&lt;appkey&gt;?offerId=…</li>\n";
  page += "<li>Statistics: <a href=\"/_stats\">/_stats</a></li>\n</ul>\n";
  page += "<h2>Shops</h2>\n";
  for (const auto& shop : catalogue.shops()) {
    const auto front = catalogue.address(shop.host, "/page/offerlist.htm");
    page += "<h3>" + html_escape(shop.title) + " (" + layout_name(shop.layout) + ", " +
            std::to_string(shop.offers.size()) + " offers)</h3>\n<ul>\n";
    page += "<li><a href=\"" + front + "\">" + front + "</a></li>\n";
    for (const auto& category : shop.categories) {
      // The search address joins its parameters with &, so it is escaped below both as link target
      // and as link text.
      const auto scid = catalogue.address(shop.host, "/search.htm?search=y&scid=" + category.scid +
                                                         "&viewType=grid");
      const auto cat = catalogue.address(shop.host, "/page/category-" + category.cat_id + ".htm");
      page += "<li>" + html_escape(category.name) + " (" + std::to_string(category.offers.size()) +
              "): <a href=\"" + html_escape(scid) + "\">" + html_escape(scid) + "</a> <a href=\"" +
              cat + "\">" + cat + "</a></li>\n";
    }
    page += "</ul>\n";
  }
  page += "<h2>Offers of interest</h2>\n<ul>\n";
  for (const auto& offer : catalogue.offers()) {
    // A negative shop index marks an offer outside the shops; this list links only those.
    if (offer.shop >= 0)
      continue;
    const auto address = catalogue.address(kDetailHost, "/offer/" + offer.id + ".html");
    page += "<li><a href=\"" + address + "\">" + offer.id + "</a> " + html_escape(offer.title) +
            "</li>\n";
  }
  page += "</ul>\n</body></html>\n";
  return {200, "text/html;charset=utf-8", page};
}

} // namespace kestrani::market
