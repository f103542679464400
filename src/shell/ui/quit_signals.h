#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrani::ui {

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the UI thread: the handler only
// writes the signal's number into one end of a socket pair, and a socket
// notifier reads the other end in the event loop, so that the program ends
// the way the exit window's "确 定" ends it (runs and crawls stopped, nothing
// half-written) instead of dying where it stands. One object per process;
// destroying it gives the three signals their default handling back.
class QuitSignals : public QObject {
  Q_OBJECT
public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

  // False when the socket pair or a handler could not be set up (the signals
  // then keep their default handling).
  bool installed() const { return installed_; }

signals:
  void quitRequested(int signal_number);

private:
  void read_signal();

  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

} // namespace kestrani::ui
