#pragma once

#include "market/catalogue.h"
#include "market/faults.h"

#include <memory>
#include <string>

namespace kestrani::market {

struct MarketSettings {
  CatalogueSettings catalogue;
  double fault_rate = 0;
  std::vector<FaultKind> fault_kinds; // empty: all four
  int latency_ms = 0;
  int jitter_ms = 0;
  int stall_ms = 30000; // how long a stalled answer stops halfway
  int quota = 0;        // calls per key and window; 0 = unlimited
  int quota_window_ms = 60000;
  int block_after = 0; // page requests within a block window before the wall; 0 = none
  int block_window_ms = 60000;
  bool verbose = false; // one line per request on standard error
  // Leaves cpp-httplib's own socket settings (Nagle on, its small pool and
  // backlog); only for measuring what the tuned settings change.
  bool library_defaults = false;
};

// The whole marketplace on 127.0.0.1: binds, then serves every virtual host
// until stop().
class MarketServer {
public:
  explicit MarketServer(MarketSettings settings);
  ~MarketServer();
  MarketServer(const MarketServer&) = delete;
  MarketServer& operator=(const MarketServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port); the bound port, or -1.
  int bind(int port);
  // Serves until stop(); false when it could not serve at all.
  bool run();
  // Safe from any thread, also before run().
  void stop();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace kestrani::market
