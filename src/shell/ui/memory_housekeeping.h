#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace kestrani {
class Session;
}

namespace kestrani::ui {

// The memory timer of the running program: every 3000 ms, unused heap memory
// goes back to the system, but only while no run or crawl works. While one
// does, the transfer code keeps its body buffers' pages on purpose (they are
// reused by the next picture); giving them back would only make every
// picture fault them in again.
class MemoryHousekeeping : public QObject {
  Q_OBJECT
public:
  // trim gives the memory back (kestrani::trim_memory when empty).
  explicit MemoryHousekeeping(Session& session, std::function<void()> trim = {},
                              QObject* parent = nullptr);

  // Starts the timer (once the main window is up).
  void start();
  // The timer's period while it runs; 0 before start().
  int interval_ms() const;
  // One round of the timer's work.
  void run();

private:
  Session& session_;
  std::function<void()> trim_;
  QTimer timer_;
};

} // namespace kestrani::ui
