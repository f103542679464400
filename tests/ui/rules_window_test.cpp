// The "上架规则" tab through its widgets: what the settings file shows, what
// "保存配置" writes to [RULES], a value that does not read; and the check's
// table of problems.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/home_folder.h"
#include "shell/ui/check_dialog.h"
#include "shell/ui/main_window.h"
#include "shell/ui/report_window.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

using namespace kestrani;

namespace {

// Starts the app on the rules tab, optionally over a prepared settings file. `started` comes last
// so that the app is destroyed before the sink and the folder it uses.
struct Fixture {
  test::TempDir home;
  test::RecordingMessageSink messages;
  test::StartedApp started;

  explicit Fixture(const std::string& options = {}) {
    // The file has to be in place before `start_app`, because the tests expect its values right
    // after the start. Empty options write no file, which is the first-start case.
    if (!options.empty()) {
      std::filesystem::create_directories(home.path() + "/options");
      // Tests give the options as UTF-8, but the settings file is GBK; `file()` converts the other
      // way when reading back.
      write_file_atomically(options_file_path(home.path()), utf8_to_gbk(options));
    }
    started = test::start_app(
        {.home_folder = home.path(), .messages = &messages, .tray_available = false});
    test::click_navigation_item(started.window, 5);
    auto* tabs = get<QTabWidget>("选择夹2");
    // Makes the rules tab the visible one, so that key presses and mouse clicks go to widgets that
    // are on show.
    tabs->setCurrentIndex(1);
  }
  template <typename Widget> Widget* get(const char* name) const {
    Widget* widget = test::child<Widget>(started.window, name);
    // Ends the whole run with the widget's name. `QVERIFY` cannot be used here since it returns
    // without a value, and passing null on would crash at the caller with no hint.
    if (!widget)
      qFatal("no widget %s", name);
    return widget;
  }
  std::string file() const {
    Bytes bytes;
    return read_file(options_file_path(home.path()), bytes) ? gbk_to_utf8(bytes) : "<none>";
  }
  // Replaces the whole content of a box. One character at or above 0x80 sends the complete text
  // through `insert`: "99999" is typed key by key, "包邮" is not. An empty text just leaves the box
  // cleared.
  void type(const char* edit, const QString& text) const {
    QLineEdit* line = get<QLineEdit>(edit);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    // QTest types Latin-1 only; Chinese text goes in as an input method puts it.
    bool latin = true;
    for (const QChar c : text)
      latin = latin && c.unicode() < 0x80;
    if (latin)
      QTest::keyClicks(line, text);
    else
      line->insert(text);
  }
  // The rules in force, not what the widgets show; the two differ between an edit and its save.
  const ListingRules& rules() const { return started.window->settings_page().rules(); }
};

} // namespace

class RulesWindowTest : public QObject {
  Q_OBJECT

private slots:
  void theTabShowsTheFile() {
    Fixture f("[RULES]\nMarkup=12.5\nAdd=3\nRound=.99\nTitleReplace=批发=|厂家=工厂\n"
              "TitlePrefix=新款\nMaxMainPictures=4\nCheckAfterRun=真\n");
    QVERIFY(f.started.started);
    QCOMPARE(f.get<QTabWidget>("选择夹2")->tabText(1), QString("上架规则"));
    QCOMPARE(f.get<QLineEdit>("加价比例")->text(), QString("12.5"));
    QCOMPARE(f.get<QLineEdit>("加价金额")->text(), QString("3"));
    QCOMPARE(f.get<QComboBox>("取整方式")->currentText(), QString("尾数.99"));
    // The file joins the replacements with "|", the box shows one per line. "批发=" has nothing
    // after the sign, so its replacement is empty.
    QCOMPARE(f.get<QPlainTextEdit>("标题替换表")->toPlainText(), QString("批发=\n厂家=工厂"));
    QCOMPARE(f.get<QLineEdit>("标题前缀")->text(), QString("新款"));
    QCOMPARE(f.get<QLineEdit>("主图张数上限")->text(), QString("4"));
    // The file names no title or picture limit, so the defaults appear. The picture size is shown
    // in units of 1024 bytes: 3072 here is the 3145728 that a save writes.
    QCOMPARE(f.get<QLineEdit>("标题字节上限")->text(), QString("60"));
    QCOMPARE(f.get<QLineEdit>("图片大小上限")->text(), QString("3072"));
    QVERIFY(f.get<QCheckBox>("生成后自动检查")->isChecked());
    // Held as whole hundredths: 12.5 becomes 1250.
    QCOMPARE(f.rules().prices.markup_hundredths, 1250);
  }

  void savingWritesTheRulesSection() {
    Fixture f;
    f.type("加价比例", "30");
    f.type("加价金额", "5");
    f.get<QComboBox>("取整方式")->setCurrentIndex(3); // 尾数.9
    auto* table = f.get<QPlainTextEdit>("标题替换表");
    table->insertPlainText("厂家直销=");
    // The line break entered here is turned into "|" by the save.
    QTest::keyClick(table, Qt::Key_Return);
    table->insertPlainText("批发=零售");
    f.type("标题后缀", "包邮");
    f.type("价格上限", "99999");
    QTest::mouseClick(f.get<QCheckBox>("生成后自动检查"), Qt::LeftButton);
    // Nothing takes effect before the save.
    QCOMPARE(f.rules(), ListingRules{});
    QTest::mouseClick(f.get<QPushButton>("按钮5"), Qt::LeftButton);

    QCOMPARE(f.messages.messages.size(), 1u);
    QCOMPARE(QString::fromStdString(f.messages.messages[0].first), QString("已经保存！"));
    const std::string written = f.file();
    // The section is compared as a block, so key order and "\r\n" matter too. Keys nobody touched
    // are written with their defaults, and an empty prefix still gets its line.
    QVERIFY2(written.find("[RULES]\r\nMarkup=30\r\nAdd=5\r\nRound=.9\r\n"
                          "TitleReplace=厂家直销=|批发=零售\r\nTitlePrefix=\r\nTitleSuffix=包邮\r\n"
                          "TitleMaxBytes=60\r\nPriceMin=0.01\r\nPriceMax=99999\r\n"
                          "MaxMainPictures=5\r\nMaxPictureBytes=3145728\r\n"
                          "MaxDescriptionChars=25000\r\nCheckAfterRun=真\r\n") != std::string::npos,
             written.c_str());
    QVERIFY(written.find("[DL_PIC]") != std::string::npos); // the whole page is saved
    // 12.34 plus 30 percent is 16.042, plus 5 is 21.042; with the ending .9 that gives 21.90, and
    // not the nearer 20.90.
    QCOMPARE(apply_price_rules("12.34", f.rules().prices), std::string("21.90"));
    QVERIFY(f.rules().check_after_run);
  }

  void aValueThatDoesNotReadIsRefused() {
    Fixture f("[RULES]\nMarkup=10\n");
    const std::string before = f.file();
    f.type("加价比例", "10%");
    // `click()` works on a button that is not visible, where a mouse click would need it on show.
    // The first tab's save covers the rules too, so a bad value on this tab must stop it.
    f.get<QPushButton>("按钮4")->click(); // the first tab's button, hidden behind this one
    QCOMPARE(f.messages.messages.size(), 1u);
    QVERIFY(
        QString::fromStdString(f.messages.messages[0].first).startsWith("上架规则有误，未保存："));
    // Nothing may be written in part: the file keeps its text and the rules in force keep 10
    // percent, held as 1000.
    QCOMPARE(f.file(), before);
    QCOMPARE(f.rules().prices.markup_hundredths, 1000);
  }

  void theCheckTableListsEveryProblem() {
    CheckOutcome outcome;
    outcome.checked = true;
    outcome.check.rows = 3;
    // Built by hand, so no check runs. The five values of a problem become the five columns in the
    // same order: row in the package, id, title, problem, value found.
    outcome.check.problems = {{1, "101", "标题甲", "价格低于下限", "0.0000"},
                              {3, "103", "标题丙", "主图超过张数上限", "6"}};
    outcome.report_path = "/out/shop-check.csv";
    auto* dialog = new ui::CheckDialog("/out/shop.csv", outcome);
    auto* table = dialog->findChild<QTableWidget*>("检查结果表");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QString("问题"));
    // Table row 1 is the second problem, and its first cell is the package row 3, not the table's
    // own counting. Package row 2 has no problem and so no line.
    QCOMPARE(table->item(1, 0)->text(), QString("3"));
    QCOMPARE(table->item(1, 1)->text(), QString("103"));
    QCOMPARE(table->item(1, 3)->text(), QString("主图超过张数上限"));
    QCOMPARE(table->item(1, 4)->text(), QString("6"));
    QCOMPARE(dialog->findChild<QLabel*>("检查摘要")->text(),
             QString("3 个宝贝，2 个问题；报告：/out/shop-check.csv"));
    // The dialog was created without a parent, so nothing else deletes it.
    delete dialog;
  }

  void theReportWindowAsksForACheck() {
    ui::ReportWindow window(RunReport{3, 2, 1}, ReportPlaces{}, {});
    QSignalSpy asked(&window, &ui::ReportWindow::checkRequested);
    auto* button = window.findChild<QPushButton*>("检查按钮");
    QVERIFY(button);
    QCOMPARE(button->text(), QString("检查数据包"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The window only passes the wish on: one click, one signal, and whoever is connected runs the
    // check.
    QCOMPARE(asked.count(), 1);
  }
};

QTEST_MAIN(RulesWindowTest)
#include "rules_window_test.moc"
