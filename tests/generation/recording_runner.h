#pragma once

#include "generation/generation_runner.h"
#include "market_credentials.h"
#include "support/market_process.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrani::test {

// The reports of a runner's runs, kept as its worker threads hand them over.
class ReportLog {
public:
  void add(const RunReport& report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
  }
  std::vector<RunReport> taken() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<RunReport> reports_;
};

// A runner whose every run report goes into reports, which must outlive it.
inline std::unique_ptr<GenerationRunner> recording_runner(AppState& state, RunControls& controls,
                                                          MessageSink& messages,
                                                          GenerationSettings settings,
                                                          const Clock& clock, ReportLog& reports) {
  auto runner =
      std::make_unique<GenerationRunner>(state, controls, messages, std::move(settings), clock);
  runner->set_report_observer([&reports](const RunReport& report) { reports.add(report); });
  return runner;
}

// A simulator started with args and head counts 0, so that the credentials
// it stores are the credentials, which become state's ring. Nothing when the
// simulator does not start or gives no credentials.
inline std::unique_ptr<MarketProcess> start_market_with_credentials(std::vector<std::string> args,
                                                                    AppState& state) {
  args.insert(args.end(), {"--key-head", "0", "--secret-head", "0"});
  auto market = std::make_unique<MarketProcess>(args);
  if (!market->running())
    return nullptr;
  std::vector<ApiCredential> ring = market_credentials(*market);
  if (ring.empty())
    return nullptr;
  state.set_credentials(std::move(ring));
  return market;
}

// The settings of a run that asks market's gateway, with home as the home folder.
inline GenerationSettings market_gateway(const MarketProcess& market, const std::string& home) {
  return GenerationSettings{market.host_port("gw.localhost"), home};
}

} // namespace kestrani::test
