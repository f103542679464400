#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace kestrani {

// A number no other subscription of this process holds, so that one
// unsubscribe can be offered for several lists of one owner.
inline int next_subscription_id() {
  static std::atomic<int> next{1};
  return next++;
}

// The observers of one kind of change, called in the order they subscribed.
// It takes no lock of its own: its owner calls it under the lock that guards
// the state observed, so observers see the changes in the order they were made.
template <typename... Args> class ObserverList {
public:
  using Observer = std::function<void(const Args&...)>;

  // Returns the id that remove() takes.
  int add(Observer observer) {
    const int id = next_subscription_id();
    observers_.emplace_back(id, std::move(observer));
    return id;
  }
  // Whether an observer with this id was here.
  bool remove(int id) {
    return std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; }) > 0;
  }
  void notify(const Args&... args) const {
    for (const auto& entry : observers_)
      entry.second(args...);
  }
  bool empty() const { return observers_.empty(); }

private:
  std::vector<std::pair<int, Observer>> observers_;
};

} // namespace kestrani
