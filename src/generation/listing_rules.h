#pragma once

#include "generation/package_check.h"
#include "generation/price_rules.h"
#include "generation/title_rules.h"

#include <string>

namespace kestrani {

class IniFile;

// The shop keeper's listing rules: what the prices and titles of a package
// become, the limits its check holds it to, and whether a run is checked when
// it ends. Kept in the settings file's section [RULES].
struct ListingRules {
  PriceRules prices;
  TitleRules titles;
  CheckLimits limits;
  bool check_after_run = false;
  bool operator==(const ListingRules&) const = default;
};

namespace rules_key {
inline constexpr std::string_view kSection = "RULES";
inline constexpr std::string_view kMarkup = "Markup";             // percent, e.g. 30
inline constexpr std::string_view kAdd = "Add";                   // e.g. 5
inline constexpr std::string_view kRound = "Round";               // none, 0.1, 1, .9, .99
inline constexpr std::string_view kTitleReplace = "TitleReplace"; // from=to|from=to
inline constexpr std::string_view kTitlePrefix = "TitlePrefix";
inline constexpr std::string_view kTitleSuffix = "TitleSuffix";
inline constexpr std::string_view kTitleMaxBytes = "TitleMaxBytes";
inline constexpr std::string_view kPriceMin = "PriceMin";
inline constexpr std::string_view kPriceMax = "PriceMax";
inline constexpr std::string_view kMaxMainPictures = "MaxMainPictures";
inline constexpr std::string_view kMaxPictureBytes = "MaxPictureBytes";
inline constexpr std::string_view kMaxDescriptionChars = "MaxDescriptionChars";
inline constexpr std::string_view kCheckAfterRun = "CheckAfterRun"; // 真 or 假
} // namespace rules_key

// The replacement table stands in one value, its "from=to" pairs joined by
// "|" (a character the title cleaning has already removed from every title).
inline constexpr std::string_view kReplacementSeparator = "|";

// Reads the rules from the file's [RULES] section; a missing or unreadable
// value keeps its default.
ListingRules load_listing_rules(const IniFile& ini);
// Writes every [RULES] key.
void store_listing_rules(IniFile& ini, const ListingRules& rules);

// The rounding, the markup and the amount as the settings write them.
std::string money_text(std::int64_t cents);

} // namespace kestrani
