#pragma once

#include <optional>
#include <string_view>

namespace kestrani {

// A price as the marketplace writes it ("12", "12.5", "12.50", "12.505") in
// cents: digits with at most one point, decimals past the second dropped.
// Nothing for an empty text, anything else, or more than a billion.
std::optional<long long> price_cents(std::string_view text);

} // namespace kestrani
