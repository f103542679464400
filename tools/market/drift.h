#pragma once

#include "market/catalogue.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani::market {

// The generated offers as whole days go by: each day, by the seed alone, some
// offers change their price (up or down by 1 % to 30 %), one sku's price or
// stock, run out of stock, change their title or main pictures, or are
// withdrawn. Day 0 is the catalogue as built. The fixed offers never change.

// What changed of one offer between two days, in the texts the watch reports.
struct OfferChange {
  std::string offer_id;
  std::string kind; // price, sku, stock, title, pictures or gone
  std::string old_value;
  std::string new_value;
};

// The offer on a day: its state after every change of days 1 to day. Not set
// (gone) when it was withdrawn on or before that day.
std::optional<Offer> offer_on_day(const Offer& base, uint64_t seed, int day);

// Everything that differs between the two days' states of one offer: nothing
// for an offer unchanged or already gone on day from; "gone" alone for one
// withdrawn between them.
std::vector<OfferChange> offer_changes(const Offer& base, uint64_t seed, int from, int to);

// A sku's name and state as the changes name it: "红色/M 价格12.00 库存30".
std::string sku_state_text(std::string_view name, std::string_view price, std::string_view stock);

// The catalogue's current day. Requests ask for the state of today while
// advance() may move it on: each state is immutable and shared.
class Drift {
public:
  Drift(const Catalogue& catalogue, int day);

  struct Today {
    int day = 0;
    std::map<std::string, Offer, std::less<>> changed; // offers that differ from day 0
    std::set<std::string, std::less<>> gone;
  };

  int day() const;
  // Moves the catalogue on by days (0 or more); returns the new day.
  int advance(int days);
  std::shared_ptr<const Today> today() const;

  // The offer as it stands in today's state (held by the caller): the base
  // offer, its changed copy, or null when withdrawn or unknown.
  static const Offer* find(const Catalogue& catalogue, const Today& today, std::string_view id);

  // The changes of every generated offer between the two days, by offer id.
  std::vector<OfferChange> changes(int from, int to) const;

private:
  std::shared_ptr<const Today> build(int day) const;

  const Catalogue& catalogue_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Today> today_;
};

// The changes as a JSON array of {"offer_id","kind","old","new"} objects.
std::string changes_json(const std::vector<OfferChange>& changes);

} // namespace kestrani::market
