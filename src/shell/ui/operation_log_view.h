#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/message_sink.h"

#include <QPlainTextEdit>

#include <mutex>
#include <string>

class QTimer;

namespace kestrani::ui {

// The operation log 编辑框2. Workers add lines at full speed; the view takes
// what came in every 50 ms in one insertion, follows the end unless the user
// scrolled up, and keeps only the newest lines (the whole log stays in the
// shared state, and "保存操作记录…" in its menu writes all of it to a file).
class OperationLogView : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr int kFlushMs = 50;
  static constexpr int kMaxLines = 20000;

  OperationLogView(AppState& state, ListFileDialog& dialogs, MessageSink& messages,
                   QWidget* parent = nullptr);
  ~OperationLogView() override;

  // Shows what has come in so far at once (the timer does it otherwise).
  void flush();
  // Asks for a file and writes the whole log to it (UTF-8).
  void save_log();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  AppState& state_;
  ListFileDialog& dialogs_;
  MessageSink& messages_;
  int subscription_ = 0;
  QTimer* timer_;
  std::mutex pending_mutex_;
  std::string pending_; // arrived, not shown yet
};

} // namespace kestrani::ui
