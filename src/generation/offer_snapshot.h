#pragma once

#include "xml/xml_tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// One sku of an offer as its answer gives it: "红色" or "红色/M", its price
// and its stock ("" where the answer has none).
struct SkuSnapshot {
  std::string name;
  std::string price;
  std::string stock;
  bool operator==(const SkuSnapshot&) const = default;
};

// What a supplier's offer looked like when its item went into a package: the
// values the supplier watch compares against a later answer. Prices are the
// offer's own, before any listing rule.
struct OfferSnapshot {
  std::string title;          // the offer's subject as written
  std::string price;          // retailPrice/amount
  std::string amount_on_sale; // stock of the whole offer
  std::vector<SkuSnapshot> skus;
  std::vector<std::string> pictures; // the main pictures' addresses, in order
  std::string taken;                 // "YYYY-MM-DD HH:MM:SS"; "" when not known
  bool operator==(const OfferSnapshot&) const = default;
};

// Reads the snapshot from an offer.get answer. Nothing of the answer is
// consumed, so it must be read before map_offer_fields walks the answer.
// nullopt for an error answer or one without a subject.
std::optional<OfferSnapshot> read_offer_snapshot(const XmlTree& answer);

// The text a snapshot is kept as, and back: one "name<TAB>value" line per
// value, tabs, line breaks and backslashes escaped. decode gives nullopt for a
// text that is not a snapshot.
std::string encode_snapshot(const OfferSnapshot& snapshot);
std::optional<OfferSnapshot> decode_snapshot(std::string_view text);

// A sku as the watch names it: "红色/M 价格12.00 库存30".
std::string sku_state_text(const SkuSnapshot& sku);

} // namespace kestrani
