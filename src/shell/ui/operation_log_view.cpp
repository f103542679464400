#include "shell/ui/operation_log_view.h"

#include "core/file_io.h"
#include "shell/log_file.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/qt_text.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace kestrani::ui {
namespace {

constexpr std::string_view kSaveLog = "保存操作记录…";
constexpr std::string_view kLogFileFilter = "文本文件(*.txt)|*.txt";
constexpr std::string_view kSavedLog = "操作记录已经保存到：";
constexpr std::string_view kSaveLogFailed = "操作记录保存失败，文件无法写入：";

// Where the line after the count-th line end of text starts.
qsizetype nth_line_start(const QString& text, int count) {
  qsizetype at = 0;
  for (int i = 0; i < count; ++i)
    at = text.indexOf('\n', at) + 1;
  return at;
}

} // namespace

OperationLogView::OperationLogView(AppState& state, EngineBridge& bridge, const LogFile* log_file,
                                   ListFileDialog& dialogs, MessageSink& messages, QWidget* parent)
    : QPlainTextEdit(parent), state_(state), log_file_(log_file), dialogs_(dialogs),
      messages_(messages) {
  setObjectName("编辑框2");
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // No maximumBlockCount: the document would drop its oldest lines by moving
  // a cursor over them block by block, laying out (shaping) every line it
  // drops; flush() drops them in one cut instead.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  timer_ = new QTimer(this);
  timer_->setInterval(kFlushMs);
  connect(timer_, &QTimer::timeout, this, &OperationLogView::flush);
  timer_->start();
  connect(&bridge, &EngineBridge::logAppended, this,
          [this](const std::string& text) { pending_ += text; });
}

bool OperationLogView::following() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void OperationLogView::flush() {
  std::string text;
  text.swap(pending_);
  if (text.empty())
    return;
  const bool follow = following();
  // Where the user is reading: the block at the top of the view and the line
  // of it shown first. Lines dropped from the top (the line limit) move it up
  // by as many blocks.
  const QTextBlock top = firstVisibleBlock();
  const int top_block = top.blockNumber();
  const int top_line_in_block = verticalScrollBar()->value() - top.firstLineNumber();
  const int blocks_before = document()->blockCount();

  QString shown = qs(text);
  shown.remove('\r');
  const int new_blocks = int(shown.count('\n'));
  if (new_blocks >= kMaxLines) {
    // Nothing shown now stays: only the newest lines of the text go in.
    shown.remove(0, nth_line_start(shown, new_blocks - kMaxLines + 1));
    clear();
  }
  // The last line of the view may still be open (a text without its line end).
  // Placed by position: moving a cursor lays out the line it starts from.
  QTextCursor cursor(document());
  cursor.setPosition(document()->characterCount() - 1);
  cursor.insertText(shown);
  drop_oldest_lines();

  if (follow) {
    scroll_to_end();
    return;
  }
  const int dropped = blocks_before + new_blocks - document()->blockCount();
  const QTextBlock still = document()->findBlockByNumber(std::max(top_block - dropped, 0));
  verticalScrollBar()->setValue(still.firstLineNumber() +
                                (top_block >= dropped ? std::max(top_line_in_block, 0) : 0));
}

void OperationLogView::drop_oldest_lines() {
  const int excess = document()->blockCount() - kMaxLines;
  if (excess <= 0)
    return;
  // A selection set by position needs no layout of the lines it spans; the
  // cut is one change of the document, whatever its length.
  QTextCursor cut(document());
  cut.beginEditBlock();
  cut.setPosition(document()->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
  cut.removeSelectedText();
  cut.endEditBlock();
}

void OperationLogView::scroll_to_end() {
  // The layout of new text is finished lazily; the end must be where the
  // last line really is, or the next flush would think the user scrolled up.
  document()->documentLayout()->blockBoundingRect(document()->lastBlock());
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

void OperationLogView::keyPressEvent(QKeyEvent* event) {
  // Read-only text takes no keyboard navigation of its own: the two ends of
  // the log are reached with Ctrl+End and Ctrl+Home all the same.
  if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    moveCursor(QTextCursor::End);
    scroll_to_end();
    return;
  }
  if (event->matches(QKeySequence::MoveToStartOfDocument)) {
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void OperationLogView::save_log() {
  const std::optional<std::string> path = dialogs_.choose_file_to_save(kLogFileFilter, ".txt");
  if (!path)
    return;
  std::string error;
  const bool saved = log_file_ && log_file_->is_open()
                         ? log_file_->copy_to(*path, &error)
                         : write_file_atomically(*path, state_.log_text(), &error);
  if (saved) {
    messages_.show_message(std::string(kSavedLog) + *path, "提示");
    return;
  }
  std::string text = std::string(kSaveLogFailed) + *path;
  if (!error.empty())
    text.append("\r\n").append(error);
  messages_.show_message(text, "提示");
}

void OperationLogView::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  menu->addSeparator();
  menu->addAction(qs(kSaveLog), this, &OperationLogView::save_log);
  menu->exec(event->globalPos());
}

} // namespace kestrani::ui
