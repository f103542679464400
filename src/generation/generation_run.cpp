#include "generation/generation_run.h"

namespace kestrani {

int GenerationRun::claim() {
  int current = claimed_.load();
  while (current < total_) {
    if (claimed_.compare_exchange_weak(current, current + 1))
      return current + 1;
  }
  return 0;
}

void GenerationRun::pause() {
  std::lock_guard lock(gate_mutex_);
  paused_ = true;
}

void GenerationRun::resume() {
  {
    std::lock_guard lock(gate_mutex_);
    paused_ = false;
  }
  gate_open_.notify_all();
}

void GenerationRun::stop() {
  {
    std::lock_guard lock(gate_mutex_);
    stopped_ = true;
    paused_ = false;
  }
  gate_open_.notify_all();
}

bool GenerationRun::paused() const {
  std::lock_guard lock(gate_mutex_);
  return paused_;
}

int GenerationRun::waiting_at_gate() const {
  std::lock_guard lock(gate_mutex_);
  return paused_ ? waiting_ : 0;
}

bool GenerationRun::pass_gate() {
  std::unique_lock lock(gate_mutex_);
  ++waiting_;
  gate_open_.wait(lock, [this] { return !paused_ || stopped_.load(); });
  --waiting_;
  return !stopped_.load();
}

void GenerationRun::set_package_destination(PackageDestination destination, std::string path) {
  std::lock_guard lock(package_mutex_);
  package_destination_ = destination;
  package_path_ = std::move(path);
}

GenerationRun::PackageDestination GenerationRun::package_destination() const {
  std::lock_guard lock(package_mutex_);
  return package_destination_;
}

std::string GenerationRun::package_path() const {
  std::lock_guard lock(package_mutex_);
  return package_path_;
}

} // namespace kestrani
