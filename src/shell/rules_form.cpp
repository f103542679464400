/*
 * Turns listing rules into the text of the form's boxes and back. On the way back every box is
 * parsed into locals and a fresh ListingRules, which replaces the caller's rules only after all
 * checks have passed. The checks form one chain, so the first bad box ends it and error speaks of
 * that box alone.
 */
#include "shell/rules_form.h"

#include "core/text.h"

#include <charconv>

namespace kestrani {
namespace {

bool positive_number(std::string_view text, std::int64_t& out) {
  const std::string t = trim(text);
  std::int64_t value = 0;
  // from_chars ignores the locale, accepts no leading plus and reports overflow through ec.
  // Comparing end with the end of the text turns down leftovers, as in "12a".
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || value <= 0)
    return false;
  out = value;
  return true;
}

} // namespace

RulesForm rules_form(const ListingRules& rules) {
  RulesForm form;
  form.markup = hundredths_text(rules.prices.markup_hundredths);
  form.add = money_text(rules.prices.add_cents);
  // The item is the enum's own number, cast back on saving, so PriceRounding and kRoundingItems
  // must change together.
  form.rounding_item = static_cast<int>(rules.prices.rounding);
  form.replacements = replacement_lines_text(rules.titles.replacements);
  form.prefix = rules.titles.prefix;
  form.suffix = rules.titles.suffix;
  form.title_max_bytes = std::to_string(rules.titles.max_gbk_bytes);
  form.price_min = money_text(rules.limits.price_min_cents);
  form.price_max = money_text(rules.limits.price_max_cents);
  form.max_main_pictures = std::to_string(rules.limits.max_main_pictures);
  // Whole KB only: 1536 bytes show as 1, and saving that form stores 1024.
  form.max_picture_kb = std::to_string(rules.limits.max_picture_bytes / 1024);
  form.max_description_chars = std::to_string(rules.limits.max_description_chars);
  form.check_after_run = rules.check_after_run;
  return form;
}

bool rules_from_form(const RulesForm& form, ListingRules& rules, std::string& error) {
  // An empty error is the sign of success further down, so text left by the caller must go.
  error.clear();
  ListingRules r;
  const auto markup = parse_hundredths(form.markup);
  const auto add = parse_hundredths(form.add);
  const auto low = parse_hundredths(form.price_min);
  const auto high = parse_hundredths(form.price_max);
  std::int64_t title_bytes = 0;
  std::int64_t pictures = 0;
  std::int64_t picture_kb = 0;
  std::int64_t description = 0;
  // The order matters: high is compared with *low only once low is known to hold a value. The
  // replacement parser leaves its own reason in error, and the sentence is put in front of it.
  if (!markup)
    error = "加价比例（%）应为不小于0的数字：" + form.markup;
  else if (!add)
    error = "加价金额应为不小于0的数字：" + form.add;
  else if (form.rounding_item < 0 || form.rounding_item > 4)
    error = "请选择取整方式";
  else if (!parse_replacement_lines(form.replacements, r.titles.replacements, &error))
    error = "标题替换表每行应为“原词=新词”：" + error;
  else if (!positive_number(form.title_max_bytes, title_bytes))
    error = "标题字节上限应为正整数：" + form.title_max_bytes;
  else if (!low || *low <= 0)
    error = "价格下限应为大于0的数字：" + form.price_min;
  else if (!high || *high < *low)
    error = "价格上限应为不小于下限的数字：" + form.price_max;
  else if (!positive_number(form.max_main_pictures, pictures) || pictures > 999)
    error = "主图张数上限应为正整数：" + form.max_main_pictures;
  else if (!positive_number(form.max_picture_kb, picture_kb) || picture_kb > 1'000'000'000)
    error = "图片大小上限（KB）应为正整数：" + form.max_picture_kb;
  else if (!positive_number(form.max_description_chars, description))
    error = "描述字数上限应为正整数：" + form.max_description_chars;
  if (!error.empty())
    return false;
  r.prices.markup_hundredths = *markup;
  r.prices.add_cents = *add;
  r.prices.rounding = static_cast<PriceRounding>(form.rounding_item);
  r.titles.prefix = form.prefix;
  r.titles.suffix = form.suffix;
  r.titles.max_gbk_bytes = static_cast<size_t>(title_bytes);
  // One box feeds both title limits, so they are equal after a save.
  r.limits.title_max_gbk_bytes = r.titles.max_gbk_bytes;
  r.limits.price_min_cents = *low;
  r.limits.price_max_cents = *high;
  r.limits.max_main_pictures = static_cast<int>(pictures);
  // At most 1,000,000,000 KB gets here, and 1,024,000,000,000 bytes fit the 64-bit product.
  r.limits.max_picture_bytes = picture_kb * 1024;
  r.limits.max_description_chars = static_cast<size_t>(description);
  r.check_after_run = form.check_after_run;
  rules = std::move(r);
  return true;
}

} // namespace kestrani
