#include "shell/ui/operation_log_view.h"

#include "core/file_io.h"
#include "shell/ui/qt_text.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace kestrani::ui {
namespace {

constexpr std::string_view kSaveLog = "保存操作记录…";
constexpr std::string_view kLogFileFilter = "文本文件(*.txt)|*.txt";
constexpr std::string_view kSavedLog = "操作记录已经保存到：";
constexpr std::string_view kSaveLogFailed = "操作记录保存失败，文件无法写入：";

} // namespace

OperationLogView::OperationLogView(AppState& state, ListFileDialog& dialogs, MessageSink& messages,
                                   QWidget* parent)
    : QPlainTextEdit(parent), state_(state), dialogs_(dialogs), messages_(messages) {
  setObjectName("编辑框2");
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setMaximumBlockCount(kMaxLines);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  timer_ = new QTimer(this);
  timer_->setInterval(kFlushMs);
  connect(timer_, &QTimer::timeout, this, &OperationLogView::flush);
  timer_->start();
  subscription_ = state_.subscribe_log([this](const std::string& text) {
    std::lock_guard lock(pending_mutex_);
    pending_ += text;
  });
}

OperationLogView::~OperationLogView() {
  state_.unsubscribe(subscription_);
}

void OperationLogView::flush() {
  std::string text;
  {
    std::lock_guard lock(pending_mutex_);
    text.swap(pending_);
  }
  if (text.empty())
    return;
  QScrollBar* bar = verticalScrollBar();
  const bool at_end = bar->value() >= bar->maximum();
  const int kept = at_end ? 0 : bar->value();
  QString shown = qs(text);
  shown.remove('\r');
  // The last line of the view may still be open (a text without its line end).
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(shown);
  if (at_end)
    bar->setValue(bar->maximum());
  else
    bar->setValue(kept);
}

void OperationLogView::save_log() {
  const std::optional<std::string> path = dialogs_.choose_file_to_save(kLogFileFilter, ".txt");
  if (!path)
    return;
  const std::string log = state_.log_text();
  if (write_file_atomically(*path, log))
    messages_.show_message(std::string(kSavedLog) + *path, "提示");
  else
    messages_.show_message(std::string(kSaveLogFailed) + *path, "提示");
}

void OperationLogView::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  menu->addSeparator();
  menu->addAction(qs(kSaveLog), this, &OperationLogView::save_log);
  menu->exec(event->globalPos());
}

} // namespace kestrani::ui
