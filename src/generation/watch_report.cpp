/*
 * Compares an offer's saved snapshot with its present one and reports what differs. judge_offer
 * settles each target's state and calls compare_snapshots only when both snapshots are there. The
 * outcomes then feed two separate outputs: count_outcomes and watch_summary for the short text,
 * and watch_report_text for the CSV. The labels written into the CSV can be read back into kinds
 * with watch_kind_of_label.
 */
#include "generation/watch_report.h"

#include "core/price_cents.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kestrani {
namespace {

// Indexed by the enum's numeric value, so the names must stand in the order of WatchKind's
// members; the lookup by name relies on the same order.
constexpr std::array<std::string_view, 7> kKindNames = {"price",    "sku",  "stock",       "title",
                                                        "pictures", "gone", "not_answered"};

} // namespace

std::string_view watch_kind_name(WatchKind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

std::optional<WatchKind> watch_kind_named(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name)
      return static_cast<WatchKind>(i);
  return std::nullopt;
}

std::vector<WatchChange> compare_snapshots(const OfferSnapshot& before, const OfferSnapshot& now) {
  std::vector<WatchChange> changes;
  // The texts are compared, not the amounts, so a change is recorded even when a price can't be
  // read as a number; it then just gets no computed percent.
  if (before.price != now.price) {
    WatchChange change{WatchKind::price, before.price, now.price};
    const auto old_cents = price_cents(before.price);
    const auto new_cents = price_cents(now.price);
    // The old price must be above zero because it is the divisor. From 2000 to 1500 cents gives
    // -500 * 100 / 2000 = -25, negative for a fall.
    if (old_cents && new_cents && *old_cents > 0)
      change.percent =
          static_cast<double>(*new_cents - *old_cents) * 100.0 / static_cast<double>(*old_cents);
    changes.push_back(change);
  }
  // Skus are matched by name; one that came or went shows as a change too.
  for (const SkuSnapshot& old_sku : before.skus) {
    // A renamed sku has no match in either direction, so it gives two changes: the old name with
    // an empty new value, and the new name with an empty old one.
    const auto it = std::find_if(now.skus.begin(), now.skus.end(),
                                 [&](const SkuSnapshot& s) { return s.name == old_sku.name; });
    if (it == now.skus.end())
      changes.push_back({WatchKind::sku, sku_state_text(old_sku), ""});
    else if (it->price != old_sku.price || it->stock != old_sku.stock)
      changes.push_back({WatchKind::sku, sku_state_text(old_sku), sku_state_text(*it)});
  }
  for (const SkuSnapshot& new_sku : now.skus) {
    const bool known = std::any_of(before.skus.begin(), before.skus.end(),
                                   [&](const SkuSnapshot& s) { return s.name == new_sku.name; });
    if (!known)
      changes.push_back({WatchKind::sku, "", sku_state_text(new_sku)});
  }
  const auto old_stock = price_cents(before.amount_on_sale);
  const auto new_stock = price_cents(now.amount_on_sale);
  // Only the step to zero counts: 5 to 3 gives nothing, 5 to 0 a change, and 0 to 0 nothing again.
  // An old stock that can't be read is taken as not zero, so a present zero is still reported.
  if (new_stock && *new_stock == 0 && (!old_stock || *old_stock != 0))
    changes.push_back({WatchKind::stock, before.amount_on_sale, now.amount_on_sale});
  if (before.title != now.title)
    changes.push_back({WatchKind::title, before.title, now.title});
  if (before.pictures != now.pictures)
    changes.push_back(
        {WatchKind::pictures, join_with_blanks(before.pictures), join_with_blanks(now.pictures)});
  return changes;
}

WatchOutcome judge_offer(WatchTarget target, const std::optional<OfferSnapshot>& now,
                         bool offer_missing) {
  WatchOutcome outcome;
  // target is moved from here on; the lines below must read outcome.target instead.
  outcome.target = std::move(target);
  // Has to come first, since the branches below dereference the snapshot. No change is added, so
  // such a target is counted but gets no line in the report.
  if (!outcome.target.snapshot) {
    outcome.state = WatchOutcome::State::no_record;
    return outcome;
  }
  // Tested before now, so a missing offer is judged gone whether or not a present snapshot was
  // passed along.
  if (offer_missing) {
    outcome.state = WatchOutcome::State::gone;
    outcome.changes.push_back({WatchKind::gone, outcome.target.snapshot->title, ""});
    return outcome;
  }
  if (!now) {
    outcome.state = WatchOutcome::State::not_answered;
    outcome.changes.push_back({WatchKind::not_answered, "", ""});
    return outcome;
  }
  outcome.changes = compare_snapshots(*outcome.target.snapshot, *now);
  outcome.state =
      outcome.changes.empty() ? WatchOutcome::State::unchanged : WatchOutcome::State::changed;
  return outcome;
}

std::string watch_change_label(const WatchChange& change) {
  switch (change.kind) {
  case WatchKind::price: {
    char percent[32];
    // The direction goes into the wording and the number is written without a sign: -25 reads
    // "价格下降 25.0%".
    std::snprintf(percent, sizeof percent, "%.1f%%",
                  change.percent < 0 ? -change.percent : change.percent);
    return std::string(change.percent < 0 ? "价格下降 " : "价格上涨 ") + percent;
  }
  case WatchKind::sku:
    return "规格变化";
  case WatchKind::stock:
    return "库存为零";
  case WatchKind::title:
    return "标题变化";
  case WatchKind::pictures:
    return "主图变化";
  case WatchKind::gone:
    return "已下架";
  case WatchKind::not_answered:
    break;
  }
  return "未应答";
}

std::optional<WatchKind> watch_kind_of_label(std::string_view label) {
  // Price labels end in a varying percent, so only their start is compared; it must match the
  // wording in watch_change_label, trailing blank included.
  if (label.rfind("价格上涨 ", 0) == 0 || label.rfind("价格下降 ", 0) == 0)
    return WatchKind::price;
  // The other labels are fixed, so each is built afresh and compared whole, which keeps their
  // wording in one place.
  for (WatchKind kind : {WatchKind::sku, WatchKind::stock, WatchKind::title, WatchKind::pictures,
                         WatchKind::gone, WatchKind::not_answered})
    if (watch_change_label({kind, "", ""}) == label)
      return kind;
  return std::nullopt;
}

WatchCounts count_outcomes(const std::vector<WatchOutcome>& outcomes) {
  WatchCounts c;
  c.watched = static_cast<int>(outcomes.size());
  for (const WatchOutcome& o : outcomes) {
    switch (o.state) {
    case WatchOutcome::State::unchanged:
      ++c.unchanged;
      break;
    case WatchOutcome::State::gone:
      ++c.gone;
      break;
    case WatchOutcome::State::not_answered:
      ++c.not_answered;
      break;
    case WatchOutcome::State::no_record:
      ++c.no_record;
      break;
    case WatchOutcome::State::changed: {
      ++c.changed;
      // Asks whether a kind occurs at all, so three changed skus add 1 to sku. An offer with a new
      // price and a new title adds 1 to changed, price and title alike, so the kinds may sum to
      // more than changed.
      auto has = [&o](WatchKind kind) {
        return std::any_of(o.changes.begin(), o.changes.end(),
                           [kind](const WatchChange& ch) { return ch.kind == kind; });
      };
      c.price += has(WatchKind::price);
      c.sku += has(WatchKind::sku);
      c.stock += has(WatchKind::stock);
      c.title += has(WatchKind::title);
      c.pictures += has(WatchKind::pictures);
      break;
    }
    }
  }
  return c;
}

std::string watch_summary(const WatchCounts& c) {
  // Targets without a record were never compared and are taken off: 10 watched with 2 unrecorded
  // reads as 8 checked.
  std::string text = "检查了 " + std::to_string(c.watched - c.no_record) + " 个宝贝：未变化 " +
                     std::to_string(c.unchanged) + "，有变化 " + std::to_string(c.changed) +
                     "（价格 " + std::to_string(c.price) + "，规格 " + std::to_string(c.sku) +
                     "，库存为零 " + std::to_string(c.stock) + "，标题 " + std::to_string(c.title) +
                     "，主图 " + std::to_string(c.pictures) + "），已下架 " +
                     std::to_string(c.gone) + "，未应答 " + std::to_string(c.not_answered) + "\n";
  if (c.no_record > 0)
    text += std::to_string(c.no_record) +
            " 个宝贝生成时还没有保存货源记录，无法比较；它们下次生成后开始监控\n";
  return text;
}

bool watch_found_changes(const WatchCounts& counts) {
  // Offers that did not answer or have no record don't count as changes here.
  return counts.changed > 0 || counts.gone > 0;
}

std::string watch_report_text(const std::vector<WatchOutcome>& outcomes) {
  // Pointers into outcomes, so sorting moves no outcome and leaves the caller's order alone; they
  // are valid only while outcomes lives.
  std::vector<const WatchOutcome*> listed;
  for (const WatchOutcome& o : outcomes)
    if (!o.changes.empty())
      listed.push_back(&o);
  // Stable, so outcomes with the same offer id keep the order they came in.
  std::stable_sort(listed.begin(), listed.end(), [](const WatchOutcome* a, const WatchOutcome* b) {
    return a->target.offer_id < b->target.offer_id;
  });
  // Starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
  // The column names must keep the order of the fields joined below, one row per change.
  std::string text = "\xEF\xBB\xBF宝贝ID,标题,变化,原值,现值,数据包,地址\r\n";
  for (const WatchOutcome* o : listed)
    for (const WatchChange& change : o->changes)
      text += csv_quoted(o->target.offer_id) + "," + csv_quoted(o->target.title) + "," +
              csv_quoted(watch_change_label(change)) + "," + csv_quoted(change.old_value) + "," +
              csv_quoted(change.new_value) + "," + csv_quoted(o->target.package) + "," +
              csv_quoted(o->target.address) + "\r\n";
  return text;
}

} // namespace kestrani
