#include "core/worker_priority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace kestrani {
namespace {

int own_niceness() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// The niceness a new thread ends up with after lower_worker_priority().
int worker_thread_niceness(int niceness) {
  set_worker_niceness(niceness);
  int seen = 0;
  std::thread([&seen] {
    lower_worker_priority();
    seen = own_niceness();
  }).join();
  set_worker_niceness(0);
  return seen;
}

TEST(WorkerPriority, AWorkerStepsBackByTheNicenessSetAndNoFurtherThanTheLowest) {
  const int base = own_niceness();
  ASSERT_LE(base, 10) << "the test needs room below its own priority";
  struct Case {
    int asked;
    int expected;
  };
  const Case cases[] = {
      {0, base},     // the command line: workers as the rest
      {4, base + 4}, // lowered by the step asked
      {-3, base},    // no raising: a negative step counts as none
      {30, 19},      // never past the lowest priority there is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(worker_thread_niceness(c.asked), c.expected);
  }
  // Only the worker's own thread steps back.
  EXPECT_EQ(own_niceness(), base);
}

} // namespace
} // namespace kestrani
