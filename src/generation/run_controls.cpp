/*
 * Keeps the run buttons' state behind one mutex and passes it on to the subscribed observers. Each
 * setter takes the lock, edits the fields it owns and ends with changed(), so observers see a
 * finished state and never a half-made one. Readers get a copy through state().
 */
#include "generation/run_controls.h"

namespace kestrani {

RunControlState RunControls::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void RunControls::set_running() {
  std::lock_guard lock(mutex_);
  state_.start_enabled = false;
  state_.pause_enabled = true;
  state_.stop_enabled = true;
  // A run starts unpaused, whatever the caption was when the last one ended.
  state_.pause_caption = run_caption::kPause;
  changed();
}

void RunControls::set_idle() {
  std::lock_guard lock(mutex_);
  state_.start_enabled = true;
  state_.pause_enabled = false;
  state_.stop_enabled = false;
  state_.notice.clear();
  changed();
}

void RunControls::set_pause_caption(std::string_view caption) {
  std::lock_guard lock(mutex_);
  state_.pause_caption = std::string(caption);
  state_.notice.clear();
  changed();
}

void RunControls::set_pause_state(std::string_view caption, std::string_view notice) {
  std::lock_guard lock(mutex_);
  state_.pause_caption = std::string(caption);
  state_.notice = std::string(notice);
  changed();
}

// The new observer isn't called here and hears only of later changes; the present state has to be
// read with state().
int RunControls::subscribe(Observer observer) {
  std::lock_guard lock(mutex_);
  observers_.emplace_back(next_id_, std::move(observer));
  return next_id_++;
}

void RunControls::unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void RunControls::changed() {
  // mutex_ is held here and isn't recursive: an observer calling state() or unsubscribe() would
  // lock it twice on one thread.
  for (auto& [id, observer] : observers_)
    observer(state_);
}

} // namespace kestrani
