#pragma once

// What the benches share: a list as a crawl leaves it, and the median of runs.
#include "core/app_state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrani::bench {

// Rows as a crawl leaves them: Chinese titles of a few dozen characters, a
// price, the offer's address and its id (no two alike).
inline std::vector<ItemRow> sample_rows(int count) {
  std::vector<ItemRow> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(600000000000LL + i);
    rows.push_back({"2026新款韩版宽松百搭纯棉短袖T恤女夏季学生上衣 款号 " + std::to_string(i),
                    std::to_string(10 + i % 90) + ".50",
                    "http://detail.1688.com/offer/" + id + ".html", id});
  }
  return rows;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace kestrani::bench
