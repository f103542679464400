/*
 * Implements the message, file dialog and desktop interfaces with Qt, turning the callers' text
 * into QString on the way in and a chosen path back into a std::string on the way out. Boxes and
 * dialogs run modally through exec(), so a call returns only once the user has answered, while the
 * nested event loop goes on delivering queued calls. Both file choosers share run_dialog and
 * differ only in the accept mode.
 */
#include "shell/ui/gui_services.h"

#include "shell/ui/qt_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace kestrani::ui {
namespace {

// "逗号分隔符文件(*.csv)|*.csv" → "逗号分隔符文件(*.csv)": Qt reads the patterns
// from the parentheses of the description.
QString qt_filter(std::string_view filter) {
  const QString text = qs(filter);
  const QStringList parts = text.split('|');
  QStringList filters;
  // Parts go in pairs, description then pattern, and a last part without a partner is dropped.
  // "CSV|*.csv" gives "CSV (*.csv)"; several pairs are joined with ";;".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + (parts[i].contains('(') ? QString() : " (" + parts[i + 1] + ")");
  // Text without "|" forms no pair and is passed on unchanged.
  return filters.isEmpty() ? text : filters.join(";;");
}

std::optional<std::string> run_dialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                      std::string_view filter, std::string_view extension) {
  QFileDialog dialog(parent);
  // Qt's own dialog speaks the program's Chinese; a desktop's native one (the
  // GTK dialog, for one) would speak the system's language instead.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                     : QFileDialog::ExistingFile);
  dialog.setNameFilter(qt_filter(filter));
  QString suffix = qs(extension);
  if (suffix.startsWith('.'))
    suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return utf8(dialog.selectedFiles().constFirst());
}

} // namespace

void MessageBoxSink::show_message(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::NoIcon, qs(caption), qs(text), QMessageBox::Ok, parent_);
  box.exec();
}

int MessageBoxSink::ask(std::string_view text, std::string_view caption,
                        std::span<const std::string_view> choices) {
  QMessageBox box(QMessageBox::Question, qs(caption), qs(text), QMessageBox::NoButton, parent_);
  std::vector<QPushButton*> buttons;
  for (std::string_view choice : choices) {
    // The last choice is the one that changes nothing: Escape and closing the
    // box pick it too.
    const bool last = buttons.size() + 1 == choices.size();
    // The single reject-role button is the one Qt takes for Escape: three choices get the roles
    // accept, accept, reject, and closing the box answers 2.
    QPushButton* button = box.addButton(
        qs(choice), last && choices.size() > 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    button->setObjectName(qs(choice));
    buttons.push_back(button);
  }
  if (!buttons.empty())
    box.setDefaultButton(buttons.front());
  box.exec();
  // The answer is the index in choices. A box given no choices gets an OK button from Qt itself,
  // which is not in buttons, so the answer is kNoChoice.
  const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return chosen == buttons.end() ? kNoChoice : static_cast<int>(chosen - buttons.begin());
}

std::optional<std::string> FileDialogs::choose_file_to_save(std::string_view filter,
                                                            std::string_view default_extension) {
  return run_dialog(parent_, QFileDialog::AcceptSave, filter, default_extension);
}

std::optional<std::string> FileDialogs::choose_file_to_open(std::string_view filter,
                                                            std::string_view default_extension) {
  return run_dialog(parent_, QFileDialog::AcceptOpen, filter, default_extension);
}

void DesktopLauncher::copy_text(std::string_view text) {
  QApplication::clipboard()->setText(qs(text));
}

void DesktopLauncher::open_address(std::string_view address) {
  QDesktopServices::openUrl(QUrl(qs(address)));
}

void DesktopLauncher::open_file(std::string_view path) {
  // fromLocalFile takes the path literally, so a "#" or "%" in a file name is not read as URL
  // syntax.
  QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path)));
}

} // namespace kestrani::ui
