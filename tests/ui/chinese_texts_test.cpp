// Qt's own texts in Chinese: the file dialogs, the standard buttons and the
// context menus speak the language of the rest of the window, whatever the
// system's locale (the test runs in the C locale).
#include "ui/gui_test_support.h"

#include "shell/ui/application_setup.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/gui_services.h"
#include "shell/ui/main_window.h"
#include "shell/ui/operation_log_view.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kestrani;

namespace {

QStringList texts_of(QWidget* root) {
  QStringList texts{root->windowTitle()};
  for (auto* label : root->findChildren<QLabel*>())
    texts << label->text();
  for (auto* button : root->findChildren<QAbstractButton*>())
    texts << button->text();
  return texts;
}

// Opens a modal window with open(), records the texts of the window it
// opened, and closes it again with a click on reject or by rejecting it.
template <typename Window> QStringList texts_of_modal(const std::function<void()>& open) {
  QStringList texts;
  bool seen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
    if (!window)
      return;
    poll.stop();
    seen = true;
    texts = texts_of(window);
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->reject();
  });
  poll.start();
  open();
  return seen ? texts : QStringList{"<no window opened>"};
}

QStringList action_texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator())
      texts << action->text().section('\t', 0, 0); // without the shortcut
  return texts;
}

} // namespace

class ChineseTextsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QVERIFY(ui::install_chinese_translations(*QCoreApplication::instance())); }

  // The dialogs of "更改", "导入列表" and "导出列表", as the program opens them.
  void fileDialogsSpeakChinese() {
    ui::FileDialogs dialogs;
    const QStringList save = texts_of_modal<QFileDialog>(
        [&] { dialogs.choose_file_to_save("逗号分隔符文件(*.csv)|*.csv", ".csv"); });
    QVERIFY2(save.contains("另存为"), qPrintable(save.join(" | ")));
    QVERIFY2(save.contains("查找范围："), qPrintable(save.join(" | ")));
    QVERIFY2(save.contains("文件名称(&N)："), qPrintable(save.join(" | ")));
    QVERIFY2(save.contains("保存(&S)"), qPrintable(save.join(" | ")));
    QVERIFY2(save.contains("取消"), qPrintable(save.join(" | ")));
    for (const char* english : {"Save As", "Look in:", "Cancel", "&Save"})
      QVERIFY2(!save.contains(english), english);

    const QStringList open = texts_of_modal<QFileDialog>(
        [&] { dialogs.choose_file_to_open("宝贝列表文件(*.txt)|*.txt", ".txt"); });
    QVERIFY2(open.contains("打开(&O)") || open.contains("打开"), qPrintable(open.join(" | ")));
  }

  void messageBoxButtonSpeaksChinese() {
    ui::MessageBoxSink messages;
    const QStringList texts =
        texts_of_modal<QMessageBox>([&] { messages.show_message("已经保存！", "提示"); });
    QVERIFY2(texts.contains("确定"), qPrintable(texts.join(" | ")));
  }

  // The context menus of the address box and of the log view.
  void contextMenusSpeakChinese() {
    test::TempDir home;
    test::StartedApp started =
        test::start_app({.home_folder = home.path(), .tray_available = false});
    QVERIFY(started.started);
    auto* address = test::child<QLineEdit>(started.window, "编辑框1");
    std::unique_ptr<QMenu> address_menu(address->createStandardContextMenu());
    const QStringList address_texts = action_texts(address_menu.get());
    QVERIFY2(address_texts.contains("复制(&C)") && address_texts.contains("全选"),
             qPrintable(address_texts.join(" | ")));

    ui::OperationLogView* log = started.window->collection_page()->log_view();
    std::unique_ptr<QMenu> log_menu(log->createStandardContextMenu());
    const QStringList log_texts = action_texts(log_menu.get());
    QVERIFY2(log_texts.contains("复制(&C)") && log_texts.contains("全选"),
             qPrintable(log_texts.join(" | ")));
    for (const QString& text : address_texts + log_texts)
      QVERIFY2(!text.contains("Copy") && !text.contains("Select"), qPrintable(text));
  }
};

QTEST_MAIN(ChineseTextsTest)
#include "chinese_texts_test.moc"
