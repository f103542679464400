#pragma once

#include "core/app_state.h"

#include <ostream>
#include <tuple>

namespace kestrani {

// Row comparison and printing for test expectations; ItemRow itself has neither.
inline bool operator==(const ItemRow& a, const ItemRow& b) {
  return std::tie(a.title, a.price, a.address, a.offer_id) ==
         std::tie(b.title, b.price, b.address, b.offer_id);
}

inline void PrintTo(const ItemRow& row, std::ostream* out) {
  *out << "{" << row.title << " | " << row.price << " | " << row.address << " | " << row.offer_id
       << "}";
}

} // namespace kestrani
