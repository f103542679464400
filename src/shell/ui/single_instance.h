#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kestrani::ui {

// One program per home folder. The first start takes a lock file in the home
// folder and listens on a local socket named after the folder; a second start
// with the same home folder finds the lock taken, asks the first, through the
// socket, to bring its window to the front, and ends. A lock left behind by a
// program that was killed is recognised as stale (its process is gone) and
// taken over.
class SingleInstance : public QObject {
  Q_OBJECT
public:
  enum class Claim {
    first,          // this program holds the home folder now
    raised_running, // another program holds it and has shown its window
    failed,         // neither: error says why
  };

  explicit SingleInstance(const QString& home_folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock, or asks the program that holds it to show its window,
  // waiting up to wait_ms for an answer.
  Claim claim(QString* error, int wait_ms = 10000);

  const QString& lock_file_path() const { return lock_path_; }
  const QString& server_name() const { return server_name_; }
  // The local socket's name for a home folder: the same for every spelling
  // of the same folder.
  static QString server_name_for(const QString& home_folder);

signals:
  // A later start of the program asks for the window.
  void showRequested();

private:
  bool listen();
  void serve(class QLocalSocket* socket);
  bool ask_running_program(int wait_ms);

  QString lock_path_;
  QString server_name_;
  QLockFile lock_;
  QLocalServer server_;
};

} // namespace kestrani::ui
