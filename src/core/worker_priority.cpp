#include "core/worker_priority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace kestrani {
namespace {

std::atomic<int> niceness_set{0};

constexpr int kLowestPriority = 19; // the highest niceness there is

} // namespace

void set_worker_niceness(int niceness) {
  niceness_set.store(std::clamp(niceness, 0, kLowestPriority), std::memory_order_relaxed);
}

void lower_worker_priority() {
  const int step = niceness_set.load(std::memory_order_relaxed);
  if (step == 0)
    return;
  // With PRIO_PROCESS and a thread id, Linux reads and sets that one thread.
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0)
    return;
  ::setpriority(PRIO_PROCESS, self, std::min(now + step, kLowestPriority));
}

} // namespace kestrani
