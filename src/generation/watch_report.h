#pragma once

#include "generation/offer_snapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// One offer the supplier watch asks about: where it went last and how it
// looked then (no snapshot: generated before snapshots were kept).
struct WatchTarget {
  std::string offer_id;
  std::string title;
  std::string package;
  std::string address;
  std::string generated;
  std::optional<OfferSnapshot> snapshot;
};

// What changed. not_answered: no answer could be had (faults, the call limit,
// a refusal other than "no such offer", or the watch was stopped first).
enum class WatchKind { price, sku, stock, title, pictures, gone, not_answered };

// "price", "sku", "stock", "title", "pictures", "gone", "not_answered".
std::string_view watch_kind_name(WatchKind kind);
std::optional<WatchKind> watch_kind_named(std::string_view name);

struct WatchChange {
  WatchKind kind = WatchKind::price;
  std::string old_value;
  std::string new_value;
  // For a price: the change in percent of the old price (negative: down).
  double percent = 0;
};

// What one offer came to.
struct WatchOutcome {
  enum class State { unchanged, changed, gone, not_answered, no_record };
  WatchTarget target;
  State state = State::not_answered;
  std::vector<WatchChange> changes; // changed: each change; gone and not answered: one row
};

// The changes between the offer as it was and as it is now: price, each sku
// whose price or stock differs, the stock down to zero, the title, the main
// pictures. Empty when nothing the watch looks at changed.
std::vector<WatchChange> compare_snapshots(const OfferSnapshot& before, const OfferSnapshot& now);

// The outcome of an offer from its answer: now is the answer's snapshot
// (nullopt when it had none); offer_missing when the answer said there is no
// such offer.
WatchOutcome judge_offer(WatchTarget target, const std::optional<OfferSnapshot>& now,
                         bool offer_missing);

// "价格上涨 12.5%", "价格下降 3.0%", "规格变化", "库存为零", "标题变化", "主图变化",
// "已下架", "未应答".
std::string watch_change_label(const WatchChange& change);
// The kind a label names; nullopt for any other text.
std::optional<WatchKind> watch_kind_of_label(std::string_view label);

struct WatchCounts {
  int watched = 0;
  int unchanged = 0;
  int changed = 0; // offers with at least one change (gone and unanswered aside)
  int price = 0, sku = 0, stock = 0, title = 0, pictures = 0; // offers with that change
  int gone = 0;
  int not_answered = 0;
  int no_record = 0;
};
WatchCounts count_outcomes(const std::vector<WatchOutcome>& outcomes);
// The summary lines the watch prints and the window shows.
std::string watch_summary(const WatchCounts& counts);
// Whether any offer changed or went.
bool watch_found_changes(const WatchCounts& counts);

// The report: UTF-8 with a byte order mark, CRLF lines, every field quoted;
// columns 宝贝ID, 标题, 变化, 原值, 现值, 数据包, 地址. One row per change, gone or
// unanswered offer, by offer id; unchanged offers and those without a record
// are left out. The same outcomes give the same bytes.
std::string watch_report_text(const std::vector<WatchOutcome>& outcomes);

} // namespace kestrani
