#pragma once

#include "core/app_state.h"
#include "generation/offer_watch.h"
#include "workspace/workspace.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrani {

// One row of the watch page's table: one change of one offer.
struct WatchTableRow {
  std::string offer_id;
  std::string title;
  WatchKind kind = WatchKind::price;
  std::string what; // the change's label ("价格上涨 12.5%")
  std::string old_value;
  std::string new_value;
  double percent = 0;
  std::string package;
  std::string address;
};

// The rows of a watch's table: every change, gone and unanswered offer; only
// those of kind when given. Price changes come first, the largest change
// (up or down) first, then the others by offer id.
std::vector<WatchTableRow> watch_table_rows(const std::vector<WatchOutcome>& outcomes,
                                            std::optional<WatchKind> kind = std::nullopt);

// The offers that changed, as item list rows (title, price as it is now,
// address, offer id), for a run with the current listing rules. Gone and
// unanswered offers are left out: there is nothing to fetch of them.
std::vector<ItemRow> changed_offer_rows(const std::vector<WatchOutcome>& outcomes);

// The window's supplier watch: every offer generated, asked again by an
// OfferWatch (its own workers); the page shows what it finds. UI thread only,
// but for what OfferWatch allows from anywhere.
class SupplierWatch {
public:
  SupplierWatch(AppState& state, Workspace& workspace, std::string api_gateway_host);

  enum class Start { started, already_running, nothing_generated };
  Start start();
  void stop() { watch_.stop(); }
  OfferWatch& watch() { return watch_; }
  const OfferWatch& watch() const { return watch_; }

private:
  Workspace& workspace_;
  OfferWatch watch_;
};

} // namespace kestrani
