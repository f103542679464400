#pragma once

#include "market/answer.h"
#include "market/catalogue.h"
#include "market/open_api.h"

#include <string_view>

namespace kestrani::market {

// config.localhost/logo.xml: one child per credential, appkey and appsecret in
// stored form.
Answer config_document(const Catalogue& catalogue);

// market.localhost/: a page for people listing shops, categories and addresses.
Answer market_index(const Catalogue& catalogue);

// The offer pages of detail.localhost (/offer/<id>.html, GBK),
// detail.tmall.localhost and item.taobao.localhost (/item.htm?id=<id>; the
// Tmall page is UTF-8 and says so). path is decoded.
// A withdrawn offer's page is 404 (drift may be null: day 0).
Answer offer_page(const Catalogue& catalogue, std::string_view host, std::string_view path,
                  const QueryParams& params, const Drift* drift = nullptr);

// A shop host's pages: the shop listing, category listings and keyword
// searches, in the shop's layout, GBK. path is decoded.
Answer shop_page(const Catalogue& catalogue, const Shop& shop, std::string_view path,
                 const QueryParams& params);

// Escapes &, <, > and " for HTML.
std::string html_escape(std::string_view text);

} // namespace kestrani::market
