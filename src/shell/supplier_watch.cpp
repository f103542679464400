#include "shell/supplier_watch.h"

#include <algorithm>
#include <cmath>

namespace kestrani {

std::vector<WatchTableRow> watch_table_rows(const std::vector<WatchOutcome>& outcomes,
                                            std::optional<WatchKind> kind) {
  std::vector<WatchTableRow> rows;
  for (const WatchOutcome& outcome : outcomes)
    for (const WatchChange& change : outcome.changes) {
      if (kind && change.kind != *kind)
        continue;
      const WatchTarget& t = outcome.target;
      rows.push_back({t.offer_id, t.title, change.kind, watch_change_label(change),
                      change.old_value, change.new_value, change.percent, t.package, t.address});
    }
  std::stable_sort(rows.begin(), rows.end(), [](const WatchTableRow& a, const WatchTableRow& b) {
    const bool a_price = a.kind == WatchKind::price;
    const bool b_price = b.kind == WatchKind::price;
    if (a_price != b_price)
      return a_price;
    if (a_price && std::fabs(a.percent) != std::fabs(b.percent))
      return std::fabs(a.percent) > std::fabs(b.percent);
    return a.offer_id < b.offer_id;
  });
  return rows;
}

std::vector<ItemRow> changed_offer_rows(const std::vector<WatchOutcome>& outcomes) {
  std::vector<ItemRow> rows;
  for (const WatchOutcome& outcome : outcomes) {
    if (outcome.state != WatchOutcome::State::changed)
      continue;
    const WatchTarget& t = outcome.target;
    std::string price = t.snapshot ? t.snapshot->price : std::string();
    for (const WatchChange& change : outcome.changes)
      if (change.kind == WatchKind::price)
        price = change.new_value;
    std::string title = t.title;
    for (const WatchChange& change : outcome.changes)
      if (change.kind == WatchKind::title)
        title = change.new_value;
    rows.push_back(ItemRow{title, price, t.address, t.offer_id});
  }
  return rows;
}

SupplierWatch::SupplierWatch(AppState& state, Workspace& workspace, std::string api_gateway_host)
    : workspace_(workspace), watch_(state, WatchSettings{std::move(api_gateway_host)}) {}

SupplierWatch::Start SupplierWatch::start() {
  if (watch_.running())
    return Start::already_running;
  std::vector<WatchTarget> targets =
      workspace_.is_open() ? workspace_.watch_targets({}) : std::vector<WatchTarget>{};
  if (targets.empty())
    return Start::nothing_generated;
  return watch_.start(std::move(targets)) ? Start::started : Start::already_running;
}

} // namespace kestrani
