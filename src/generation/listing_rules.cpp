/*
 * Turns the text values of one settings section into typed rules and back. Loading begins with the
 * defaults of ListingRules and replaces a number only when its text parses and passes its range
 * test, so a bad value costs that one setting and not the rest. Storing writes the same keys in
 * the form that loading reads, the replacement table included.
 */
#include "generation/listing_rules.h"

#include "core/ini_file.h"
#include "core/text.h"

#include <charconv>

namespace kestrani {
namespace {

// from_chars takes neither leading blanks nor a plus sign, and it stops at the first character
// that doesn't fit, so the end is compared too: "12" gives 12, while "12a", "-3", an empty text
// and a number past 64 bits give nothing.
std::optional<std::int64_t> whole_number(std::string_view text) {
  const std::string t = trim(text);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || value < 0)
    return std::nullopt;
  return value;
}

// Splits each pair at its first "=", so the new text may hold further ones. "a=b|c=|=d|e" gives a
// to b and c to nothing; "=d" has no text to look for and "e" has no "=", so both are dropped.
std::vector<TitleReplacement> replacement_table(std::string_view value) {
  std::vector<TitleReplacement> table;
  while (!value.empty()) {
    const size_t end = value.find(kReplacementSeparator);
    const std::string_view pair = value.substr(0, end);
    value = end == std::string_view::npos ? std::string_view()
                                          : value.substr(end + kReplacementSeparator.size());
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && equals > 0)
      table.push_back({std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1))});
  }
  return table;
}

} // namespace

std::string money_text(std::int64_t cents) {
  return hundredths_text(cents);
}

ListingRules load_listing_rules(const IniFile& ini) {
  using namespace rules_key;
  ListingRules rules;
  auto value = [&ini](std::string_view key) { return ini.value(kSection, key); };
  if (const auto markup = parse_hundredths(value(kMarkup)))
    rules.prices.markup_hundredths = *markup;
  if (const auto add = parse_hundredths(value(kAdd)))
    rules.prices.add_cents = *add;
  if (const auto rounding = parse_rounding(value(kRound)))
    rules.prices.rounding = *rounding;
  rules.titles.replacements = replacement_table(value(kTitleReplace));
  rules.titles.prefix = value(kTitlePrefix);
  rules.titles.suffix = value(kTitleSuffix);
  // Zero is refused as well, which leaves the default length in place.
  if (const auto bytes = whole_number(value(kTitleMaxBytes)); bytes && *bytes > 0)
    rules.titles.max_gbk_bytes = static_cast<size_t>(*bytes);
  // The check's title limit has no key of its own: it follows the title rules, so this copy must
  // come after their length is read.
  rules.limits.title_max_gbk_bytes = rules.titles.max_gbk_bytes;
  if (const auto low = parse_hundredths(value(kPriceMin)))
    rules.limits.price_min_cents = *low;
  if (const auto high = parse_hundredths(value(kPriceMax)))
    rules.limits.price_max_cents = *high;
  // The bound is tested on the 64-bit value, so the cast to int can't overflow. 0 is accepted;
  // 1000 keeps the default.
  if (const auto pictures = whole_number(value(kMaxMainPictures)); pictures && *pictures < 1000)
    rules.limits.max_main_pictures = static_cast<int>(*pictures);
  if (const auto bytes = whole_number(value(kMaxPictureBytes)))
    rules.limits.max_picture_bytes = *bytes;
  if (const auto chars = whole_number(value(kMaxDescriptionChars)))
    rules.limits.max_description_chars = static_cast<size_t>(*chars);
  rules.check_after_run = value(kCheckAfterRun) == "真";
  return rules;
}

void store_listing_rules(IniFile& ini, const ListingRules& rules) {
  using namespace rules_key;
  ini.set(kSection, kMarkup, hundredths_text(rules.prices.markup_hundredths));
  ini.set(kSection, kAdd, money_text(rules.prices.add_cents));
  ini.set(kSection, kRound, rounding_text(rules.prices.rounding));
  ini.set(kSection, kTitleReplace,
          replacement_lines_text(rules.titles.replacements, kReplacementSeparator));
  ini.set(kSection, kTitlePrefix, rules.titles.prefix);
  ini.set(kSection, kTitleSuffix, rules.titles.suffix);
  ini.set(kSection, kTitleMaxBytes, std::to_string(rules.titles.max_gbk_bytes));
  ini.set(kSection, kPriceMin, money_text(rules.limits.price_min_cents));
  ini.set(kSection, kPriceMax, money_text(rules.limits.price_max_cents));
  ini.set(kSection, kMaxMainPictures, std::to_string(rules.limits.max_main_pictures));
  ini.set(kSection, kMaxPictureBytes, std::to_string(rules.limits.max_picture_bytes));
  ini.set(kSection, kMaxDescriptionChars, std::to_string(rules.limits.max_description_chars));
  ini.set(kSection, kCheckAfterRun, rules.check_after_run ? "真" : "假");
}

} // namespace kestrani
