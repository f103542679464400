#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani {

namespace run_caption {
inline constexpr std::string_view kStart = "生成数据包";
inline constexpr std::string_view kPause = "暂停";
inline constexpr std::string_view kResume = "继续";
inline constexpr std::string_view kStop = "停止";
} // namespace run_caption

// What the window shows of the generation run's three buttons: whether `开始`,
// `暂停按钮` and `停止按钮` can be pressed, and the pause button's caption.
struct RunControlState {
  bool start_enabled = true;
  bool pause_enabled = false;
  bool stop_enabled = false;
  std::string pause_caption{run_caption::kPause};
  // Why the run paused itself, for the status bar ("" when it did not).
  std::string notice{};

  bool operator==(const RunControlState&) const = default;
};

// The run buttons' state, shared by the UI thread (clicks) and the run's last
// worker (which sets it back to idle). Observers are called under the lock, in
// the order of the changes, from whichever thread made the change; they must not
// call back into the object.
class RunControls {
public:
  using Observer = std::function<void(const RunControlState&)>;

  RunControlState state() const;
  // `开始` disabled, `暂停按钮` and `停止按钮` enabled; the caption reads "暂停".
  void set_running();
  // `开始` enabled, `暂停按钮` and `停止按钮` disabled. The caption stays.
  void set_idle();
  void set_pause_caption(std::string_view caption);
  // The caption and the notice in one change.
  void set_pause_state(std::string_view caption, std::string_view notice);

  int subscribe(Observer observer);
  void unsubscribe(int id);

private:
  void changed(); // under the lock

  mutable std::mutex mutex_;
  RunControlState state_;
  int next_id_ = 1;
  std::vector<std::pair<int, Observer>> observers_;
};

} // namespace kestrani
