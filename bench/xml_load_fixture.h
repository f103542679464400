#pragma once

#include <string>

namespace kestrani::bench {

// A large open-API offer answer, the same bytes on every call: about 1 MB of
// UTF-8 with many small elements, 30 sku entries with children and a ~500 KB
// entity-escaped description in one element, Chinese text throughout.
std::string make_offer_answer();

} // namespace kestrani::bench
