#pragma once

#include "generation/listing_rules.h"

#include <string>

namespace kestrani {

namespace rules_text {
inline constexpr std::string_view kTab = "上架规则";
inline constexpr std::string_view kCheckAfterRun = "生成后自动检查";
// The rounding combo box's items, in the order of PriceRounding.
inline constexpr std::string_view kRoundingItems[] = {"不取整", "取整到0.1", "取整到1", "尾数.9",
                                                      "尾数.99"};
inline constexpr std::string_view kBadRules = "上架规则有误，未保存：";
} // namespace rules_text

// The "上架规则" tab as the user edits it: every box's text as typed, the
// rounding item and the check box. Turned into ListingRules only when saved, so
// that a half-typed number never reaches a run.
struct RulesForm {
  std::string markup;       // percent
  std::string add;          // amount
  int rounding_item = 0;    // index into kRoundingItems
  std::string replacements; // one "from=to" a line
  std::string prefix;
  std::string suffix;
  std::string title_max_bytes;
  std::string price_min;
  std::string price_max;
  std::string max_main_pictures;
  std::string max_picture_kb;
  std::string max_description_chars;
  bool check_after_run = false;
  bool operator==(const RulesForm&) const = default;
};

RulesForm rules_form(const ListingRules& rules);
// The rules the form describes; false with error naming the first box that
// holds no valid value (rules then unchanged).
bool rules_from_form(const RulesForm& form, ListingRules& rules, std::string& error);

} // namespace kestrani
