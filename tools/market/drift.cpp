/*
 * Works out how generated offers change from day to day and reports the differences between two
 * days. An offer's state is replayed from the catalogue's base offer, one seeded roll per day, so
 * a day's result does not depend on how or when it was reached. Drift keeps the current day as one
 * immutable snapshot holding only changed and withdrawn offers; lookups fall back to the catalogue
 * for the rest. A mutex guards just the pointer to that snapshot, while comparisons between days
 * replay both sides and never touch it.
 */
#include "market/drift.h"

#include "core/price_cents.h"
#include "core/text.h"
#include "market/det_random.h"

#include <array>
#include <cstdio>

namespace kestrani::market {

namespace {

// Out of 1000, the chance of each change on one day.
constexpr uint64_t kPriceShare = 30;
constexpr uint64_t kSkuShare = 15;
constexpr uint64_t kStockShare = 15;
constexpr uint64_t kTitleShare = 10;
constexpr uint64_t kPicturesShare = 10;
// The six shares add up to 88, so 912 rolls in 1000 leave the offer as it is. Changing one share
// also shifts the bands tested after it.
constexpr uint64_t kGoneShare = 8;

constexpr std::array<std::string_view, 6> kTitleMarks = {"热卖",   "特价", "包邮",
                                                         "升级款", "爆款", "现货"};

std::string price_text(long long cents) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", cents / 100, cents % 100);
  return buffer;
}

// percent is signed: +12 raises by 12 %.
std::string scaled(const std::string& price, long long percent) {
  // A text that cannot be read as a price is passed on unchanged.
  const auto cents = price_cents(price);
  if (!cents)
    return price;
  // Adding 50 before the division rounds to the nearest cent: 9.99 at +12 gives (999 * 112 + 50) /
  // 100 = 1119, so 11.19. The floor of one cent keeps a price from reaching zero.
  const long long value = std::max(1LL, (*cents * (100 + percent) + 50) / 100);
  return price_text(value);
}

long long rolled_percent(DetRandom& random) {
  // The size starts at 1, so a roll is never 0 %. Size and sign are separate draws, and swapping
  // them would change the results for a given seed.
  const long long size = random.between(1, 30);
  return random.below(2) == 0 ? size : -size;
}

// The leaf skus with their names, in answer order.
struct Leaf {
  std::string name;
  // Points into the offer's own skus, so it is valid only while that offer lives and its sku
  // vectors are not resized.
  SkuEntry* entry;
};
std::vector<Leaf> leaves(Offer& offer) {
  std::vector<Leaf> found;
  for (auto& entry : offer.skus) {
    if (entry.children.empty()) {
      found.push_back({entry.value, &entry});
    } else {
      for (auto& child : entry.children)
        found.push_back({entry.value + "/" + child.value, &child});
    }
  }
  return found;
}

struct LeafState {
  std::string name;
  std::string text;
};
std::vector<LeafState> leaf_states(const Offer& offer) {
  std::vector<LeafState> states;
  // leaves() needs a mutable offer, so it works on a copy; the states own their strings and
  // outlive it.
  Offer copy = offer;
  for (const Leaf& leaf : leaves(copy))
    states.push_back({leaf.name, sku_state_text(leaf.name, leaf.entry->price.value_or(""),
                                                leaf.entry->can_book)});
  return states;
}

// One day's change of an offer; false when it was withdrawn that day.
bool change_for_day(Offer& offer, const Offer& base, uint64_t seed, int day) {
  // Offer id and day name the stream, so each offer's day is independent of other offers and of
  // the order of calls.
  DetRandom random(seed, "drift:" + offer.id + ":" + std::to_string(day));
  // One roll picks at most one change; each band's share is subtracted before the next test. A
  // roll of 65 becomes 35, 20, then 5, which is below 10 and changes the title.
  uint64_t roll = random.below(1000);
  if (roll < kPriceShare) {
    const long long percent = rolled_percent(random);
    offer.retail_price = scaled(offer.retail_price, percent);
    offer.listing_price = scaled(offer.listing_price, percent);
    for (auto& range : offer.price_ranges)
      range.second = scaled(range.second, percent);
    return true;
  }
  roll -= kPriceShare;
  if (roll < kSkuShare) {
    auto found = leaves(offer);
    if (found.empty())
      return true;
    SkuEntry& sku = *found[random.below(found.size())].entry;
    // The coin is drawn before the price is looked at, and a sku without a price gets a new stock
    // instead.
    if (random.below(2) == 0 && sku.price) {
      sku.price = scaled(*sku.price, rolled_percent(random));
    } else {
      const std::string stock = std::to_string(random.between(0, 999));
      if (stock != sku.can_book)
        sku.can_book = stock;
    }
    return true;
  }
  roll -= kSkuShare;
  if (roll < kStockShare) {
    offer.amount_on_sale = "0";
    return true;
  }
  roll -= kStockShare;
  if (roll < kTitleShare) {
    const std::string mark = std::string(kTitleMarks[random.below(kTitleMarks.size())]);
    // Built from the base title so that marks do not pile up over the days. If the same mark is
    // already in front, the trailing form is used, so the title still differs from the day before.
    std::string title = "【" + mark + "】" + base.title;
    if (title == offer.title)
      title = base.title + " " + mark;
    offer.title = title;
    return true;
  }
  roll -= kTitleShare;
  if (roll < kPicturesShare) {
    // Every address stays one the picture host holds: the last picture is
    // dropped, or with two the order turns.
    if (offer.images.size() >= 3)
      offer.images.pop_back();
    else if (offer.images.size() == 2)
      std::swap(offer.images[0], offer.images[1]);
    return true;
  }
  roll -= kPicturesShare;
  // Only what is left of the roll below kGoneShare, originally 80 to 87, withdraws the offer.
  return roll >= kGoneShare;
}

// Whether a day's changes left anything different from the base offer.
bool touched(const Offer& offer, const Offer& base) {
  if (offer.retail_price != base.retail_price || offer.title != base.title ||
      offer.amount_on_sale != base.amount_on_sale || offer.images != base.images)
    return true;
  const auto a = leaf_states(offer);
  const auto b = leaf_states(base);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i].text != b[i].text)
      return true;
  return false;
}

} // namespace

std::string sku_state_text(std::string_view name, std::string_view price, std::string_view stock) {
  return std::string(name) + " 价格" + std::string(price) + " 库存" + std::string(stock);
}

std::optional<Offer> offer_on_day(const Offer& base, uint64_t seed, int day) {
  Offer offer = base;
  if (base.shop < 0)
    return offer;
  // Changes build on each other, so every day from 1 is replayed. The first withdrawal ends the
  // loop, which keeps the offer gone on all later days; day 0 or below yields the base offer.
  for (int d = 1; d <= day; ++d)
    if (!change_for_day(offer, base, seed, d))
      return std::nullopt;
  return offer;
}

std::vector<OfferChange> offer_changes(const Offer& base, uint64_t seed, int from, int to) {
  std::vector<OfferChange> changes;
  const std::optional<Offer> before = offer_on_day(base, seed, from);
  if (!before)
    return changes;
  const std::optional<Offer> after = offer_on_day(base, seed, to);
  if (!after) {
    changes.push_back({base.id, "gone", before->title, ""});
    return changes;
  }
  if (before->retail_price != after->retail_price)
    changes.push_back({base.id, "price", before->retail_price, after->retail_price});
  const auto old_skus = leaf_states(*before);
  const auto new_skus = leaf_states(*after);
  // No change adds, removes or reorders skus, so equal indexes mean the same sku.
  for (size_t i = 0; i < old_skus.size() && i < new_skus.size(); ++i)
    if (old_skus[i].text != new_skus[i].text)
      changes.push_back({base.id, "sku", old_skus[i].text, new_skus[i].text});
  if (before->amount_on_sale != after->amount_on_sale && after->amount_on_sale == "0")
    changes.push_back({base.id, "stock", before->amount_on_sale, after->amount_on_sale});
  if (before->title != after->title)
    changes.push_back({base.id, "title", before->title, after->title});
  if (before->images != after->images)
    changes.push_back(
        {base.id, "pictures", join_with_blanks(before->images), join_with_blanks(after->images)});
  return changes;
}

Drift::Drift(const Catalogue& catalogue, int day) : catalogue_(catalogue) {
  today_ = build(std::max(0, day));
}

int Drift::day() const {
  return today()->day;
}

int Drift::advance(int days) {
  // Held through the build, so that two simultaneous calls add up instead of both starting from
  // the same day; today() waits meanwhile.
  std::lock_guard lock(mutex_);
  const int day = today_->day + std::max(0, days);
  today_ = build(day);
  return day;
}

std::shared_ptr<const Drift::Today> Drift::today() const {
  std::lock_guard lock(mutex_);
  // The copied pointer keeps this snapshot alive for the caller even after advance() has replaced
  // it.
  return today_;
}

std::shared_ptr<const Drift::Today> Drift::build(int day) const {
  auto today = std::make_shared<Today>();
  today->day = day;
  const uint64_t seed = catalogue_.settings().seed;
  for (const auto& base : catalogue_.offers()) {
    if (base.shop < 0)
      continue;
    std::optional<Offer> offer = offer_on_day(base, seed, day);
    if (!offer)
      today->gone.insert(base.id);
    else if (touched(*offer, base))
      today->changed.emplace(base.id, std::move(*offer));
  }
  return today;
}

const Offer* Drift::find(const Catalogue& catalogue, const Today& today, std::string_view id) {
  if (today.gone.count(id) != 0)
    return nullptr;
  // The result may point into today, so the caller must hold the snapshot for as long as it uses
  // the offer.
  if (const auto it = today.changed.find(id); it != today.changed.end())
    return &it->second;
  return catalogue.find_offer(id);
}

std::vector<OfferChange> Drift::changes(int from, int to) const {
  std::vector<OfferChange> all;
  const uint64_t seed = catalogue_.settings().seed;
  for (const auto& base : catalogue_.offers()) {
    if (base.shop < 0)
      continue;
    for (auto& change : offer_changes(base, seed, from, to))
      all.push_back(std::move(change));
  }
  return all;
}

namespace {
std::string json_text(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up are copied as they are instead of counting as
  // negative and being escaped below.
  for (unsigned char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      if (c < 0x20) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
        out += buffer;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}
} // namespace

std::string changes_json(const std::vector<OfferChange>& changes) {
  std::string json = "[";
  for (size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    json += i == 0 ? "\n" : ",\n";
    json += "{\"offer_id\":" + json_text(c.offer_id) + ",\"kind\":" + json_text(c.kind) +
            ",\"old\":" + json_text(c.old_value) + ",\"new\":" + json_text(c.new_value) + "}";
  }
  json += changes.empty() ? "]\n" : "\n]\n";
  return json;
}

} // namespace kestrani::market
