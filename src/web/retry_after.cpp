/*
 * Searches a raw header block for one named line and reads its value as a plain count of seconds
 * or, failing that, as a date measured against now. The helpers answer nullopt for text they
 * cannot read, which moves the parse on to the next form. The value is a view into the caller's
 * block; only the date step copies it, because strptime needs a terminated string.
 */
#include "web/retry_after.h"

#include "core/text.h"

#include <algorithm>
#include <string>

namespace kestrani {
namespace {

// Longer than any wait anyone waits out; keeps the arithmetic in range.
constexpr long long kLongestDelta = 10LL * 365 * 24 * 3600;

std::optional<std::string_view> header_value(std::string_view block, std::string_view name) {
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('\n', pos);
    if (end == std::string_view::npos)
      end = block.size();
    std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // The size test comes first so the index stays in range. The colon must follow the name
    // directly, so "Retry-After-Hint: 5" does not match.
    if (line.size() > name.size() && line[name.size()] == ':' && starts_with_nocase(line, name)) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      return value;
    }
  }
  return std::nullopt;
}

std::optional<long long> delta_seconds(std::string_view value) {
  // At most twelve digits, so the sum below cannot overflow: "999999999999" is read in full, then
  // cut to 315360000.
  if (value.empty() || value.size() > 12)
    return std::nullopt;
  long long seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9')
      return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  return std::min(seconds, kLongestDelta);
}

std::optional<std::time_t> http_date(std::string_view value) {
  // IMF-fixdate, then the obsolete RFC 850 and asctime forms.
  static constexpr const char* kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                           "%a %b %e %H:%M:%S %Y"};
  const std::string text(value);
  for (const char* form : kForms) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), form, &parts);
    // Text left over rejects the form. timegm reads the fields as UTC, where mktime would apply
    // the local zone.
    if (end != nullptr && *end == '\0')
      return timegm(&parts);
  }
  return std::nullopt;
}

} // namespace

std::optional<std::chrono::seconds> parse_retry_after(std::string_view header_block,
                                                      std::time_t now) {
  const std::optional<std::string_view> value = header_value(header_block, "Retry-After");
  if (!value)
    return std::nullopt;
  if (const auto seconds = delta_seconds(*value))
    return std::chrono::seconds(*seconds);
  if (const auto when = http_date(*value)) {
    const long long delta = static_cast<long long>(*when) - static_cast<long long>(now);
    return std::chrono::seconds(std::clamp(delta, 0LL, kLongestDelta));
  }
  return std::nullopt;
}

} // namespace kestrani
