/*
 * Trims memory on a repeating timer, passing over rounds in which a run or a crawl works. A round
 * passed over is not made up for; the next timeout looks again.
 */
#include "shell/ui/memory_housekeeping.h"

#include "shell/housekeeping.h"
#include "shell/session.h"

namespace kestrani::ui {
namespace {

constexpr int kHousekeepingMs = 3000;

} // namespace

MemoryHousekeeping::MemoryHousekeeping(Session& session, std::function<void()> trim,
                                       QObject* parent)
    : QObject(parent), session_(session), trim_(std::move(trim)) {
  timer_.setInterval(kHousekeepingMs);
  connect(&timer_, &QTimer::timeout, this, &MemoryHousekeeping::run);
}

void MemoryHousekeeping::start() {
  timer_.start();
}

int MemoryHousekeeping::interval_ms() const {
  // QTimer keeps its interval while stopped, so the activity check is what gives 0 here.
  return timer_.isActive() ? timer_.interval() : 0;
}

void MemoryHousekeeping::run() {
  if (session_.runner().running() || session_.crawls().running_crawls() > 0)
    return;
  if (trim_)
    trim_();
  else
    trim_memory();
}

} // namespace kestrani::ui
