/*
 * Derives example addresses and limits from the endpoints and the home folder, then puts them into
 * a page template. help_page_facts collects the values as plain text; fill_help_page escapes them
 * while it replaces the placeholders, so the facts must not be escaped beforehand.
 */
#include "shell/help_page.h"

#include "generation/generation_runner.h"
#include "shell/log_file.h"

#include <utility>
#include <vector>

namespace kestrani {
namespace {

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once, so the "&" of an entity just written is not escaped
  // again: "a<b" becomes "a&lt;b". Escaping both quotes lets a value stand inside an attribute.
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
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// "detail.localhost:18688" → "localhost:18688": the marketplace's own domain
// (with the port) that its shops and front page live under.
std::string market_domain(const std::string& offer_detail_host) {
  constexpr std::string_view kDetail = "detail.";
  if (offer_detail_host.starts_with(kDetail))
    return offer_detail_host.substr(kDetail.size());
  // Without the "detail." prefix the first label is dropped: "offers.example:80" gives
  // "example:80". A host with no dot is used whole.
  const size_t dot = offer_detail_host.find('.');
  return dot == std::string::npos ? offer_detail_host : offer_detail_host.substr(dot + 1);
}

} // namespace

HelpPageFacts help_page_facts(const Endpoints& endpoints, const std::string& home_folder) {
  const std::string domain = market_domain(endpoints.offer_detail_host);
  return HelpPageFacts{
      .offer_address = "http://" + endpoints.offer_detail_host + "/offer/600000000001.html",
      .list_address = "http://putong.shop." + domain + "/page/offerlist_9011.htm",
      .shop_address = "http://putong.shop." + domain + "/",
      .market_address = "http://market." + domain + "/",
      .max_items = GenerationRunner::kMaxItems,
      .log_folder = log_folder_path(home_folder),
  };
}

std::string fill_help_page(std::string_view page, const HelpPageFacts& facts) {
  // SPLIT_FIRST is one past the most items of a run: a limit of 500 would give 501.
  const std::vector<std::pair<std::string_view, std::string>> values = {
      {"{{OFFER_ADDRESS}}", facts.offer_address},
      {"{{LIST_ADDRESS}}", facts.list_address},
      {"{{SHOP_ADDRESS}}", facts.shop_address},
      {"{{MARKET_ADDRESS}}", facts.market_address},
      {"{{MAX_ITEMS}}", std::to_string(facts.max_items)},
      {"{{SPLIT_FIRST}}", std::to_string(facts.max_items + 1)},
      {"{{LOG_FOLDER}}", facts.log_folder},
  };
  std::string out;
  out.reserve(page.size() + 256);
  // One pass from left to right: at is the first character not yet copied or replaced. Inserted
  // values go straight to out, so a "{{" inside them is not expanded.
  size_t at = 0;
  while (at < page.size()) {
    const size_t open = page.find("{{", at);
    if (open == std::string_view::npos) {
      out.append(page.substr(at));
      break;
    }
    out.append(page.substr(at, open - at));
    bool replaced = false;
    for (const auto& [name, value] : values) {
      // substr stops at the end of the page, so a placeholder cut off there does not match.
      if (page.substr(open, name.size()) == name) {
        out += html_escaped(value);
        at = open + name.size();
        replaced = true;
        break;
      }
    }
    // Copying just the two braces moves the search on, and the rest of an unknown placeholder
    // follows as ordinary text.
    if (!replaced) {
      out += "{{";
      at = open + 2;
    }
  }
  return out;
}

} // namespace kestrani
