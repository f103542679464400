#pragma once

#include "core/app_state.h"
#include "workspace/workspace.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrani {

// Keeps the item list in the workspace: watches every change of the list and
// commits them on a thread of its own, all changes of one tick in one
// transaction (appends only: the new rows; anything else: the whole list).
// A kill loses at most the changes of the last tick.
class ListKeeper {
public:
  static constexpr std::chrono::milliseconds kDefaultTick{200};

  // Starts watching; the list as it stands now counts as kept already (it
  // was just loaded from the workspace, or the caller keeps it otherwise).
  ListKeeper(AppState& state, Workspace& workspace, std::chrono::milliseconds tick = kDefaultTick);
  // Commits what is left, stops watching and joins the thread.
  ~ListKeeper();
  ListKeeper(const ListKeeper&) = delete;
  ListKeeper& operator=(const ListKeeper&) = delete;

  // Commits the changes so far now, on the caller's thread.
  void flush();

  // What the commits cost so far, for measuring.
  int commits() const;
  double commit_milliseconds() const;

private:
  void on_change(const ItemListChange& change);
  void run();

  AppState& state_;
  Workspace& workspace_;
  const std::chrono::milliseconds tick_;
  int subscription_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ItemRow> mirror_; // the list as the changes made it
  size_t kept_rows_ = 0;        // rows of mirror_ kept (when only appends followed)
  bool rewrite_ = false;        // a change other than an append happened
  bool dirty_ = false;
  bool stopping_ = false;
  int commits_ = 0;
  double commit_ms_ = 0;
  std::mutex flush_mutex_; // one flush at a time, in order
  std::thread thread_;
};

} // namespace kestrani
