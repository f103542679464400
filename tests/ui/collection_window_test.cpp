// The collection page at work through its widgets, against the simulator:
// the address box in its three modes, the list view while crawls append, the
// list buttons and menu, list files, the run buttons and the report window.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "collection/list_file.h"
#include "collection/spreadsheet.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/main_window.h"
#include "shell/ui/operation_log_view.h"
#include "shell/ui/run_progress_widget.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <filesystem>
#include <set>

using namespace kestrani;

namespace {

struct Fixture {
  test::MarketProcess market;
  test::TempDir home;
  test::RecordingMessageSink messages;
  test::FixedListFileDialog dialog{std::nullopt};
  test::RecordingDesktopServices desktop;
  test::StartedApp started;
  std::unique_ptr<QAbstractItemModelTester> tester;

  explicit Fixture(std::vector<std::string> market_args = {}) : market(std::move(market_args)) {
    ui::DesktopOptions options{.home_folder = home.path(),
                               .endpoints = Endpoints::for_local_market(market.port()),
                               .messages = &messages,
                               .file_dialogs = &dialog,
                               .desktop = &desktop,
                               .tray_available = false};
    started.app = std::make_unique<ui::DesktopApp>(options);
    QSignalSpy spy(started.app.get(), &ui::DesktopApp::started);
    started.app->start();
    started.started = spy.wait(20000);
    started.window = started.app->window();
    tester = std::make_unique<QAbstractItemModelTester>(
        model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  ~Fixture() { session().stop_everything(); }

  ui::MainWindow* window() const { return started.window; }
  ui::CollectionPage* page() const { return window()->collection_page(); }
  ui::ItemListModel* model() const { return page()->item_model(); }
  Session& session() const { return started.app->session(); }
  AppState& state() const { return session().state(); }
  template <typename Widget = QWidget> Widget* get(const char* name) const {
    return test::child<Widget>(window(), name);
  }
  QLineEdit* box() const { return get<QLineEdit>("编辑框1"); }
  QString row_count_label() const { return get<QLabel>("透明标签4")->text(); }
  std::string url(std::string_view host, std::string_view target) const {
    return market.host_url(host) + std::string(target);
  }
  // Types an address into the box the way a user does: a click on the prompt,
  // then the text.
  void type_address(const std::string& address) const {
    QTest::mouseClick(box(), Qt::LeftButton);
    box()->clear();
    QTest::keyClicks(box(), QString::fromStdString(address));
  }
  // The list view shows exactly what the shared list holds.
  bool view_matches_list() const {
    const std::vector<ItemRow> rows = state().rows();
    if (rows.size() != model()->rows().size())
      return false;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].title != model()->rows()[i].title ||
          rows[i].offer_id != model()->rows()[i].offer_id)
        return false;
    return row_count_label() == QString::number(rows.size());
  }
  bool wait_rows(size_t rows, int ms = 30000) const {
    return QTest::qWaitFor(
        [&] { return state().row_count() == rows && model()->rows().size() == rows; }, ms);
  }
  void add_rows(int count, const std::string& first_id = "600000000001") const {
    for (int i = 0; i < count; ++i)
      state().append_row("offer " + std::to_string(i), "", "", first_id);
  }
  void select_rows(std::initializer_list<int> rows) const {
    auto* view = get<QTreeView>("超级列表框1");
    view->clearSelection();
    for (int row : rows)
      view->selectionModel()->select(model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

// One member of a zip file, read with unzip.
std::string unzipped(const std::string& zip, const std::string& member) {
  const std::string command = "unzip -p '" + zip + "' '" + member + "'";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

} // namespace

class CollectionWindowTest : public QObject {
  Q_OBJECT

private slots:
  void singleListAndShopThroughTheAddressBox() {
    Fixture f;
    QVERIFY(f.started.started);
    // No mode chosen yet: adding does nothing.
    f.window()->model().address_box().set_text(
        f.url("detail.localhost", "/offer/600000000003.html"));
    f.page()->add_to_list();
    QVERIFY(QTest::qWaitFor([&] { return f.page()->intakes_running() == 0; }, 10000));
    QCOMPARE(f.state().row_count(), 0u);
    QCOMPARE(f.state().log_text(), std::string());

    test::click_navigation_item(f.window(), 2);
    f.type_address(f.url("detail.localhost", "/offer/600000000003.html"));
    QTest::keyClick(f.box(), Qt::Key_Return); // Enter adds like the button
    QVERIFY(f.wait_rows(1));
    QCOMPARE(f.model()->rows()[0].offer_id, std::string("600000000003"));
    QVERIFY(!f.model()->rows()[0].title.empty());

    test::click_navigation_item(f.window(), 3);
    QCOMPARE(f.box()->text(), QString("请输入列表地址"));
    f.type_address(f.url("putong.shop.localhost", "/search.htm?search=y&scid=8012&viewType=grid"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    QVERIFY(f.wait_rows(21));

    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    // The shop's offers already listed by its category are skipped: no offer twice.
    QVERIFY(QTest::qWaitFor([&] { return f.state().row_count() > 21; }, 30000));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return f.page()->intakes_running() == 0 && f.session().crawls().running_crawls() == 0;
        },
        30000));
    QVERIFY(
        QTest::qWaitFor([&] { return f.model()->rows().size() == f.state().row_count(); }, 5000));
    std::set<std::string> ids;
    for (const ItemRow& row : f.state().rows())
      ids.insert(row.offer_id);
    QCOMPARE(ids.size(), f.state().row_count());
    QCOMPARE(f.state().row_count(), size_t{61}); // 1 + 60 of the shop; its category's 20 skipped
    QVERIFY(f.view_matches_list());
    QCOMPARE(f.row_count_label(), QString::number(f.state().row_count()));
  }

  // The first listing page is slow: the click returns at once and the intake
  // goes on beside the window.
  void intakeDoesNotHoldTheWindow() {
    Fixture f({"--latency-ms", "400"});
    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    QCOMPARE(f.page()->intakes_running(), 1);
    QCOMPARE(f.state().row_count(), 0u);
    f.type_address(f.url("wangpu.shop.localhost", "/")); // a second crawl beside the first
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    QVERIFY(f.wait_rows(120, 60000));
    QVERIFY(QTest::qWaitFor([&] { return f.session().crawls().running_crawls() == 0; }, 30000));
    QVERIFY(f.view_matches_list());
  }

  void clearingWhileACrawlAppendsLosesNothing() {
    Fixture f({"--offers-per-shop", "600"});
    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    int clears = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
          if (f.model()->rows().size() > 20 * static_cast<size_t>(clears + 1) && clears < 5) {
            QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
            ++clears;
          }
          return f.session().crawls().running_crawls() == 0 && f.page()->intakes_running() == 0;
        },
        60000));
    QVERIFY(QTest::qWaitFor([&] { return f.view_matches_list(); }, 5000));
    QVERIFY(clears > 0);
    QVERIFY(f.state().row_count() < 600u);
  }

  void deleteClearAndTheMenu() {
    Fixture f;
    f.state().append_row("Same title", "1", "http://detail.localhost/offer/1.html", "1");
    f.state().append_row("same TITLE", "2", "http://detail.localhost/offer/2.html", "2");
    f.state().append_row("other", "3", "http://detail.localhost/offer/3.html", "3");
    QVERIFY(f.wait_rows(3));
    auto* remove = f.get<QPushButton>("按钮6");

    QTest::mouseClick(remove, Qt::LeftButton); // nothing selected: nothing goes
    QVERIFY(f.wait_rows(3));
    f.select_rows({1}); // the lower of two equal titles: the upper one goes
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(f.wait_rows(2));
    QCOMPARE(f.model()->rows()[0].offer_id, std::string("2"));
    QCOMPARE(f.row_count_label(), QString("2"));

    std::unique_ptr<QMenu> menu = f.page()->build_list_menu();
    QStringList items;
    for (QAction* action : menu->actions())
      items << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(items,
             QStringList({"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-",
                          "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-", "去除重复宝贝"}));
    auto choose = [&](const char* text) {
      for (QAction* action : menu->actions())
        if (action->text() == text)
          action->trigger();
    };
    choose("导出宝贝列表");
    QVERIFY(f.desktop.calls.empty());
    choose("复制宝贝名称"); // no current row: empty text
    QCOMPARE(f.desktop.calls.back(), std::make_pair(std::string("copy"), std::string()));
    auto* view = f.get<QTreeView>("超级列表框1");
    view->setCurrentIndex(f.model()->index(1, 0));
    choose("复制宝贝地址");
    QCOMPARE(f.desktop.calls.back().second, std::string("http://detail.localhost/offer/3.html"));
    choose("用IE打开宝贝链接");
    QCOMPARE(f.desktop.calls.back(),
             std::make_pair(std::string("open address"),
                            std::string("http://detail.localhost/offer/3.html")));
    choose("用EXCEL打开宝贝列表");
    QCOMPARE(f.desktop.calls.back(),
             std::make_pair(std::string("open file"), spreadsheet_path(f.home.path())));
    const std::string cells = unzipped(spreadsheet_path(f.home.path()), "xl/sharedStrings.xml");
    QVERIFY2(cells.find("same TITLE") != std::string::npos, cells.c_str());
    QVERIFY(cells.find("http://detail.localhost/offer/3.html") != std::string::npos);
    QVERIFY(cells.find("Same title") == std::string::npos); // deleted before

    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton); // on an empty list
    QCOMPARE(f.row_count_label(), QString("0"));
  }

  void exportAndImportThroughTheDialogs() {
    Fixture f;
    f.state().append_row("简约竹制餐盘 KS1-001", "184.48", "http://a/1", "520101000001");
    f.state().append_row("时尚陶瓷拖鞋", "79.49", "http://a/2", "520101000002");
    const std::string file = f.home.file("list.txt");
    f.dialog.answer = file;
    QTest::mouseClick(f.get<QPushButton>("按钮8"), Qt::LeftButton);
    QCOMPARE(f.dialog.save_dialogs, 1);
    QVERIFY(std::filesystem::exists(file));
    QCOMPARE(f.messages.messages.back().first, std::string(kExportedMessage));

    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    QTest::mouseClick(f.get<QPushButton>("添加到列表1"), Qt::LeftButton);
    QVERIFY(f.wait_rows(2));
    QCOMPARE(f.model()->rows()[0].title, std::string("简约竹制餐盘 KS1-001"));
    QCOMPARE(f.model()->rows()[1].price, std::string("79.49"));
    QCOMPARE(f.messages.messages.back().first, std::string(kImportedMessage));

    f.dialog.answer = f.home.file("missing.txt"); // cannot be opened: the list stays
    QTest::mouseClick(f.get<QPushButton>("添加到列表1"), Qt::LeftButton);
    QCOMPARE(f.messages.messages.back().first,
             std::string(kImportFailedMessage) + f.home.file("missing.txt"));
    QVERIFY(f.wait_rows(2));
  }

  void runFromTheButtonToTheReport() {
    Fixture f;
    for (const char* id : {"600000000001", "600000000003", "600000000099"})
      f.state().append_row(std::string("offer ") + id, "", "", id);
    auto* start = f.get<QPushButton>("开始");
    auto* pause = f.get<QPushButton>("暂停按钮");
    auto* stop = f.get<QPushButton>("停止按钮");
    QCOMPARE(start->text(), QString("生成数据包"));
    QVERIFY(start->isEnabled() && !pause->isEnabled() && !stop->isEnabled());
    QSignalSpy reports(f.started.app.get(), &ui::DesktopApp::reportOpened);
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled() && pause->isEnabled() && stop->isEnabled());
    QVERIFY(reports.wait(60000));
    auto* report = reports.at(0).at(0).value<QWidget*>();
    QCOMPARE(report->windowTitle(), QString("复制完成！"));
    QVERIFY(!report->isModal());
    QCOMPARE(report->size(), QSize(212, 148));
    QCOMPARE(test::child<QLabel>(report, "透明标签4")->text(), QString("下载总数： 3"));
    QCOMPARE(test::child<QLabel>(report, "透明标签2")->text(), QString("成功下载： 2"));
    QCOMPARE(test::child<QLabel>(report, "透明标签3")->text(), QString("下载失败： 1"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(report->pos(), QPoint(screen.width() - 222, screen.height() - 178));
    QVERIFY(std::filesystem::exists(f.state().save_path()));
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled() && !stop->isEnabled(); }, 5000));
    f.page()->log_view()->flush();
    QVERIFY(f.page()->log_view()->toPlainText().contains("文件写成功！"));
    QCOMPARE(reports.count(), 1);
    f.window()->run_progress()->refresh();
    QVERIFY(f.window()->run_progress()->isVisible() || !f.window()->isVisible());
    report->close();
  }

  // A second run from the window after the first finished: start on an
  // emptied list does nothing, then a new list runs and reports again.
  void secondRunAfterAFinishedOne() {
    Fixture f;
    f.add_rows(2);
    QSignalSpy reports(f.started.app.get(), &ui::DesktopApp::reportOpened);
    auto* start = f.get<QPushButton>("开始");
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled(); }, 5000));
    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    QTest::mouseClick(start, Qt::LeftButton); // nothing to do
    QVERIFY(start->isEnabled());
    QVERIFY(!f.session().runner().running());
    f.add_rows(3, "600000000003");
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    QCOMPARE(reports.count(), 2);
    auto* second = reports.at(1).at(0).value<QWidget*>();
    QCOMPARE(test::child<QLabel>(second, "透明标签4")->text(), QString("下载总数： 3"));
    QCOMPARE(test::child<QLabel>(second, "透明标签2")->text(), QString("成功下载： 3"));
  }

  void pauseResumeAndStop() {
    Fixture f({"--latency-ms", "300"});
    f.add_rows(12);
    auto* start = f.get<QPushButton>("开始");
    auto* pause = f.get<QPushButton>("暂停按钮");
    auto* stop = f.get<QPushButton>("停止按钮");
    QSignalSpy reports(f.started.app.get(), &ui::DesktopApp::reportOpened);
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pause->text() == "继续"; }, 5000));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pause->text() == "暂停"; }, 5000));
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] { return start->isEnabled() && !pause->isEnabled() && !stop->isEnabled(); }, 5000));
    QVERIFY(f.session().runner().wait_until_ended(std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    QVERIFY(!std::filesystem::exists(f.state().save_path()));
    QCOMPARE(reports.count(), 0);
  }

  void startRefusals() {
    Fixture f;
    f.add_rows(2);
    auto* save_path = f.get<QLineEdit>("编辑框3");
    save_path->clear();
    QTest::keyClick(save_path, Qt::Key_A);
    QTest::keyClick(save_path, Qt::Key_Backspace);
    QTest::mouseClick(f.get<QPushButton>("开始"), Qt::LeftButton);
    QCOMPARE(f.messages.messages.back(),
             std::make_pair(std::string("请检查保存的文件名是否正确！"), std::string("提示")));
    QVERIFY(!f.session().runner().running());

    QTest::keyClicks(save_path, QString::fromStdString(f.home.file("big.csv")));
    f.add_rows(999); // 1001 rows
    QTest::mouseClick(f.get<QPushButton>("开始"), Qt::LeftButton);
    QCOMPARE(f.messages.messages.back(),
             std::make_pair(
                 std::string("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"),
                 std::string("提示")));
    QVERIFY(!f.session().runner().running());
    QVERIFY(f.get<QPushButton>("开始")->isEnabled());
    QCOMPARE(f.market.stats().number("offers_served"), 0);
  }
};

QTEST_MAIN(CollectionWindowTest)
#include "collection_window_test.moc"
