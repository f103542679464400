#pragma once

#include "generation/price_rules.h"
#include "generation/worker_context.h"

#include <string>
#include <string_view>

namespace kestrani {

// The offer's subject made fit for a title: "&amp;" becomes a blank, "amp;" goes,
// "&apos;" becomes "'", and "*", "|", "<", ">", "?" become blanks, in that order.
// Not trimmed.
std::string clean_title(std::string_view subject);

// Reads the offer's basic fields from the answer in worker.xml into worker.row:
// title, amount, unit weight and, by package layout, either the retail price
// and sku text (type 5) or the feature, price-range, sku and sku-picture objects
// and the five business fields (type 4). Logs the start and end lines. The
// answer's repeated elements that it walks are consumed. An error or empty
// answer leaves every field empty (with the skeletons of the objects).
//
// Every price the package writes (the retail price; in type 4 also each price
// range's and each sku's price and retail price) goes through prices.
void map_offer_fields(WorkerContext& worker, int package_type, const RunEnvironment& env,
                      const PriceRules& prices = {});

} // namespace kestrani
