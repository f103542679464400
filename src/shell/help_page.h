#pragma once

#include "shell/endpoints.h"

#include <string>
#include <string_view>

namespace kestrani {

// What the help page says that depends on this program: example addresses on
// the hosts it really talks to (with their port), the most items one run
// takes, and where the log files are.
struct HelpPageFacts {
  std::string offer_address;  // a single offer
  std::string list_address;   // a shop's category (list) page
  std::string shop_address;   // a shop's front page
  std::string market_address; // the marketplace's front page
  int max_items = 0;
  std::string log_folder;
};

HelpPageFacts help_page_facts(const Endpoints& endpoints, const std::string& home_folder);

// The page with every placeholder {{OFFER_ADDRESS}}, {{LIST_ADDRESS}},
// {{SHOP_ADDRESS}}, {{MARKET_ADDRESS}}, {{MAX_ITEMS}}, {{SPLIT_FIRST}} (the
// first row of the second part) and {{LOG_FOLDER}} replaced by the facts,
// escaped for HTML (the addresses come from a settings file the user may
// edit). Unknown placeholders stay as they are.
std::string fill_help_page(std::string_view page, const HelpPageFacts& facts);

} // namespace kestrani
