// The operation log in the window: it follows new lines while scrolled to the
// end, holds still once the user scrolled up (also while the oldest lines are
// dropped), Ctrl+End and Ctrl+Home reach the two ends, and "保存操作记录…"
// copies the whole log of the program from its file in the home folder.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "core/file_io.h"
#include "shell/log_file.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/main_window.h"
#include "shell/ui/operation_log_view.h"
#include "support/temp_dir.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace kestrani;

namespace {

struct Fixture : test::WindowFixture {
  Fixture() { test::click_navigation_item(started.window, 2); } // the page with the log
  ui::OperationLogView* view() const { return started.window->collection_page()->log_view(); }
  QScrollBar* bar() const { return view()->verticalScrollBar(); }
  // count lines "<prefix> n", some long enough to wrap, shown at once.
  void add_lines(const std::string& prefix, int count) const {
    for (int i = 0; i < count; ++i) {
      const std::string filler = i % 7 == 0 ? std::string(300, 'w') : std::string();
      state().append_log(prefix + " " + std::to_string(i) + filler + "\r\n");
    }
    started.window->bridge().deliver(); // what the engine said reaches the view
    view()->flush();
  }
  QString top_line() const { return view()->top_line(); }
};

} // namespace

class LogViewTest : public QObject {
  Q_OBJECT

private slots:
  void followsNewLinesWhileAtTheEnd() {
    Fixture f;
    QVERIFY(f.started.started);
    for (int batch = 0; batch < 8; ++batch) {
      f.add_lines("batch" + std::to_string(batch), 60);
      QVERIFY(f.bar()->maximum() > 0);
      QCOMPARE(f.bar()->value(), f.bar()->maximum());
      QVERIFY(f.view()->following());
    }
    // The newest line is the last one of the view.
    QVERIFY(f.view()->document()->lastBlock().previous().text().startsWith("batch7 59"));
  }

  void holdsStillWhenScrolledUpAndCtrlEndFollowsAgain() {
    Fixture f;
    f.add_lines("first", 300);
    // The user scrolls up a few pages.
    for (int i = 0; i < 5; ++i)
      f.bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    QVERIFY(!f.view()->following());
    const QString reading = f.top_line();
    const int value = f.bar()->value();
    f.add_lines("second", 200);
    QCOMPARE(f.top_line(), reading);
    QCOMPARE(f.bar()->value(), value);
    QVERIFY(!f.view()->following());

    f.view()->setFocus();
    QTest::keyClick(f.view(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.bar()->value(), f.bar()->maximum());
    QVERIFY(f.view()->following());
    f.add_lines("third", 50);
    QCOMPARE(f.bar()->value(), f.bar()->maximum());

    QTest::keyClick(f.view(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(f.bar()->value(), 0);
    QCOMPARE(f.top_line(), QString("first 0") + QString(300, 'w'));
  }

  // At the line limit every new line drops the oldest; the lines the user
  // reads stay where they are all the same.
  void holdsStillWhileTheOldestLinesAreDropped() {
    Fixture f;
    f.add_lines("old", ui::OperationLogView::kMaxLines);
    f.bar()->setValue(f.bar()->maximum() / 2);
    QVERIFY(!f.view()->following());
    const QString reading = f.top_line();
    f.add_lines("new", 1000);
    QCOMPARE(f.view()->document()->blockCount(), ui::OperationLogView::kMaxLines);
    QCOMPARE(f.top_line(), reading);
    QVERIFY(!f.view()->following());
  }

  // Past the bound the oldest lines go and the newest stay, in their order,
  // however the text arrives: a little at a time, more than the bound at
  // once, or continuing a line left open.
  void keepsTheNewestLinesInOrder_data() {
    constexpr int kMax = ui::OperationLogView::kMaxLines;
    QTest::addColumn<QStringList>("texts"); // each one flush
    const auto lines = [](const QString& prefix, int count) {
      QString text;
      for (int i = 0; i < count; ++i)
        text += prefix + ' ' + QString::number(i) + "\r\n";
      return text;
    };
    QTest::newRow("up to the bound") << QStringList{lines("a", kMax - 1)};
    QTest::newRow("over it in small flushes")
        << QStringList{lines("a", 300), lines("b", kMax - 100), lines("c", 40), lines("d", 7)};
    QTest::newRow("more than the bound at once")
        << QStringList{lines("a", 10), lines("b", kMax + 500)};
    QTest::newRow("exactly the bound after an open line")
        << QStringList{lines("a", 100) + "open ", lines("b", kMax)};
    QTest::newRow("an open line continued past the bound")
        << QStringList{lines("a", kMax - 2) + "open ", "continued\r\n" + lines("b", 3)};
  }
  void keepsTheNewestLinesInOrder() {
    QFETCH(QStringList, texts);
    Fixture f;
    f.started.window->bridge().deliver(); // what the start logged is shown first
    f.view()->flush();
    QString all = f.view()->toPlainText();
    for (const QString& text : texts) {
      f.state().append_log(text.toStdString());
      f.started.window->bridge().deliver();
      f.view()->flush();
      all += text;
    }
    all.remove('\r');
    QStringList expected = all.split('\n');
    expected =
        expected.mid(std::max<qsizetype>(0, expected.size() - ui::OperationLogView::kMaxLines));
    QCOMPARE(f.view()->document()->blockCount(), int(expected.size()));
    QCOMPARE(f.view()->toPlainText(), expected.join('\n'));
    QVERIFY(f.view()->following());
  }

  // The copy holds every line of the program, which memory does not hold
  // (the log file does); the message names the file.
  void saveCopiesTheWholeLogFromItsFile() {
    Fixture f;
    const std::string first_line = "the very first line\r\n";
    f.state().append_log(first_line);
    const std::string block(1 << 20, 'b');
    for (size_t written = 0; written <= AppState::kLogKeepBytes; written += block.size() + 2)
      f.state().append_log(block + "\r\n");
    f.state().append_log("the last line\r\n");
    QCOMPARE(f.state().log_text(), std::string()); // the file holds it, memory none

    const std::string saved = f.home.file("saved log.txt");
    f.dialog.answer = saved;
    f.view()->save_log();
    QCOMPARE(f.messages.messages.size(), size_t(1));
    QCOMPARE(f.messages.messages[0].first, "操作记录已经保存到：" + saved);
    Bytes copy;
    QVERIFY(read_file(saved, copy));
    QVERIFY(copy.starts_with(first_line));
    QVERIFY(copy.ends_with("the last line\r\n"));
    QVERIFY(std::filesystem::exists(f.home.path() + "/logs/kestrani.log"));

    f.dialog.answer = f.home.file("missing/log.txt");
    f.view()->save_log();
    QCOMPARE(f.messages.messages.size(), size_t(2));
    QCOMPARE(f.messages.messages[1].first, "操作记录保存失败，文件无法写入：" +
                                               f.home.file("missing/log.txt") + "\r\n" +
                                               std::strerror(ENOENT));
  }
};

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
