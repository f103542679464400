// An open-API answer's bytes: loaded as the run loads it and mapped into a
// package row of either kind, without any request.

#include "core/app_state.h"
#include "core/clock.h"
#include "generation/offer_fields.h"
#include "generation/worker_context.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  for (int package_type : {4, 5}) {
    kestrani::AppState state;
    const kestrani::RunEnvironment env{state, kestrani::system_clock(), "gw.localhost", 1, nullptr,
                                       {}};
    kestrani::WorkerContext worker;
    worker.worker_number = 1;
    worker.item_number = 1;
    worker.xml.load(answer);
    kestrani::map_offer_fields(worker, package_type, env);
  }
  return 0;
}
