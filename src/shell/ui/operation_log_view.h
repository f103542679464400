#pragma once

#include "collection/desktop_services.h"
#include "core/app_state.h"
#include "core/message_sink.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <string>

class QTimer;

namespace kestrani {
class LogFile;
}

namespace kestrani::ui {

class EngineBridge;

// The operation log 编辑框2. Workers add lines at full speed; the view takes
// what came in every 50 ms in one insertion and keeps only the newest
// kMaxLines lines. While it is scrolled to the end it follows new lines; once
// the user has scrolled up it holds still (the lines in view stay in view)
// until the user goes back to the end, by scrolling or with Ctrl+End.
// "保存操作记录…" in its menu copies the whole log of this program from the
// log file (or, without one, what memory still holds).
class OperationLogView : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr int kFlushMs = 50;
  static constexpr int kMaxLines = 20000;

  OperationLogView(AppState& state, EngineBridge& bridge, const LogFile* log_file,
                   ListFileDialog& dialogs, MessageSink& messages, QWidget* parent = nullptr);

  // Shows what has come in so far at once (the timer does it otherwise).
  void flush();
  // Asks for a file and writes the whole log to it (UTF-8).
  void save_log();
  // Whether the view follows new lines (it is scrolled to the end).
  bool following() const;
  // The line at the top of the view.
  QString top_line() const { return firstVisibleBlock().text(); }

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Drops the oldest lines beyond kMaxLines, in one cut.
  void drop_oldest_lines();
  void scroll_to_end();

  AppState& state_;
  const LogFile* log_file_;
  ListFileDialog& dialogs_;
  MessageSink& messages_;
  QTimer* timer_;
  std::string pending_; // arrived, not shown yet
};

} // namespace kestrani::ui
