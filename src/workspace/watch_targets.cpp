// The supplier watch's side of the workspace: which offers to ask about.
#include "workspace/workspace.h"

#include <algorithm>
#include <map>

namespace kestrani {

std::vector<WatchTarget> Workspace::watch_targets(const WatchSelection& selection) {
  std::lock_guard lock(mutex_);
  std::string sql = "SELECT offer_id, title, package, address, generated, snapshot FROM history";
  switch (selection.by) {
  case WatchSelection::By::package:
    sql += " WHERE package = ?1";
    break;
  case WatchSelection::By::since:
    // Times are "YYYY-MM-DD HH:MM:SS": text order is time order.
    sql += " WHERE generated >= ?1";
    break;
  case WatchSelection::By::all:
    break;
  }
  sql += " ORDER BY id";
  sql::Statement query = db_.prepare(sql);
  if (selection.by != WatchSelection::By::all)
    query.bind(1, selection.value);
  // The latest generation of each offer wins.
  std::map<std::string, WatchTarget> latest;
  while (query.step()) {
    WatchTarget target;
    target.offer_id = query.text(0);
    target.title = query.text(1);
    target.package = query.text(2);
    target.address = query.text(3);
    target.generated = query.text(4);
    if (!query.is_null(5)) {
      target.snapshot = decode_snapshot(query.text(5));
      if (target.snapshot && target.snapshot->taken.empty())
        target.snapshot->taken = target.generated;
    }
    latest[target.offer_id] = std::move(target);
  }
  std::vector<WatchTarget> targets;
  targets.reserve(latest.size());
  for (auto& [id, target] : latest)
    targets.push_back(std::move(target));
  return targets;
}

} // namespace kestrani
