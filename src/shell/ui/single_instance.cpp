#include "shell/ui/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace kestrani::ui {
namespace {

// The only request and its answer, one line each.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequest = 64;

QString canonical_folder(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString SingleInstance::server_name_for(const QString& home_folder) {
  const QByteArray digest =
      QCryptographicHash::hash(canonical_folder(home_folder).toUtf8(), QCryptographicHash::Sha256);
  return "kestrani-" + QString::fromLatin1(digest.toHex().left(24));
}

SingleInstance::SingleInstance(const QString& home_folder, QObject* parent)
    : QObject(parent), lock_path_(canonical_folder(home_folder) + "/kestrani.lock"),
      server_name_(server_name_for(home_folder)), lock_(lock_path_) {
  // The lock stays ours for as long as the program runs, however long that
  // is; only a lock whose process is gone counts as stale.
  lock_.setStaleLockTime(0);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection())
      serve(socket);
  });
}

SingleInstance::~SingleInstance() {
  server_.close();
  lock_.unlock();
}

SingleInstance::Claim SingleInstance::claim(QString* error, int wait_ms) {
  const QDeadlineTimer deadline(wait_ms);
  for (;;) {
    if (lock_.tryLock(0)) {
      if (!listen()) // the program runs on; a later start just cannot reach it
        qWarning("kestrani: cannot listen on %s: %s", qPrintable(server_name_),
                 qPrintable(server_.errorString()));
      return Claim::first;
    }
    if (lock_.error() != QLockFile::LockFailedError) {
      if (error)
        *error = "无法在主文件夹中建立锁文件：" + lock_path_;
      return Claim::failed;
    }
    if (ask_running_program(int(std::max<qint64>(deadline.remainingTime(), 0))))
      return Claim::raised_running;
    if (deadline.hasExpired()) {
      if (error)
        *error = "同一主文件夹的 Kestrani 已经在运行，但它没有回应。请在系统托盘中找到它，"
                 "或结束它后再启动。锁文件：" +
                 lock_path_;
      return Claim::failed;
    }
    // The other program may be starting (its socket not open yet) or ending
    // (its lock about to go): look again in a moment.
    QThread::msleep(50);
  }
}

bool SingleInstance::listen() {
  // A socket file left by a killed program would make listen() fail.
  QLocalServer::removeServer(server_name_);
  return server_.listen(server_name_);
}

void SingleInstance::serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > kMaxRequest)
        socket->abort();
      return;
    }
    const QByteArray line = socket->readLine(kMaxRequest);
    if (line == kShowRequest) {
      emit showRequested();
      socket->write(kShownAnswer);
    }
    socket->disconnectFromServer();
  });
}

bool SingleInstance::ask_running_program(int wait_ms) {
  QLocalSocket socket;
  socket.connectToServer(server_name_);
  const QDeadlineTimer deadline(std::min(wait_ms, 2000));
  if (!socket.waitForConnected(int(deadline.remainingTime())))
    return false;
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
    return false;
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
      return false;
  }
  return socket.readLine(kMaxRequest) == kShownAnswer;
}

} // namespace kestrani::ui
