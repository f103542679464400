#pragma once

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
void map_offer_fields(WorkerContext& worker, int package_type, const RunEnvironment& env);

} // namespace kestrani
