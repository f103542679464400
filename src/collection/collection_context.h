#pragma once

#include "collection/page_text.h"
#include "core/app_state.h"
#include "core/clock.h"

#include <string>

namespace kestrani {

// The hosts that address intake and the crawler compare with or build
// addresses on; the caller fills them from its endpoints.
struct CollectionHosts {
  std::string offer_detail_host = "detail.localhost:18688";
  std::string tmall_detail_host = "detail.tmall.localhost:18688";
  std::string taobao_item_host = "item.taobao.localhost:18688";
};

// What address intake and the crawler work with: the shared state (item list,
// log, collection mode), the clock of the log lines, the hosts, and where pages
// come from (fetch_page_text when empty). The state and the clock must outlive
// every crawl.
struct CollectionContext {
  AppState& state;
  const Clock& clock = system_clock();
  CollectionHosts hosts;
  PageSource fetch_page;

  std::string fetch(const std::string& address, const std::atomic<bool>* cancel = nullptr) const;
  // Appends the current time text followed by message to the operation log.
  void log(std::string_view message) const;
};

} // namespace kestrani
