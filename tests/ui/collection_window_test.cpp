// The collection page at work through its widgets, against the simulator:
// the address box in its three modes, the list view while crawls append, the
// list buttons and menu, list files, the run buttons and the report window.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "collection/list_file.h"
#include "collection/spreadsheet.h"
#include "core/file_io.h"
#include "generation/completion_report.h"
#include "generation/generation_runner.h"
#include "generation/picture_folder.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/gui_services.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/main_window.h"
#include "shell/ui/operation_log_view.h"
#include "shell/ui/run_progress_widget.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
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
  // Tests that go through a file dialog assign dialog.answer a path before the click that opens
  // it.
  test::FixedListFileDialog dialog{std::nullopt};
  test::RecordingDesktopServices desktop;
  test::StartedApp started;
  // A pointer because the model to watch exists only once the constructor's body has started the
  // app. From then on the tester checks the model's signals and indexes as rows come and go.
  std::unique_ptr<QAbstractItemModelTester> tester;

  // Extra arguments go to the simulator's command line. The simulator is initialised before the
  // body runs, so its port is known when the endpoints are built from it. The options hold the
  // addresses of this object's own members.
  explicit Fixture(std::vector<std::string> market_args = {}) : market(std::move(market_args)) {
    ui::DesktopOptions options{.home_folder = home.path(),
                               .endpoints = Endpoints::for_local_market(market.port()),
                               .messages = &messages,
                               .file_dialogs = &dialog,
                               .desktop = &desktop,
                               .tray_available = false};
    started = test::start_app(options, test::Config::FromEndpoints);
    // model() goes through started.window, so this must follow start_app(). A broken model rule is
    // reported as a failure of the running test.
    tester = std::make_unique<QAbstractItemModelTester>(
        model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  // The destructor's body runs before the members are destroyed, so crawls and runs are stopped
  // while the window, the message sink and the home folder still exist.
  ~Fixture() { session().stop_everything(); }

  ui::MainWindow* window() const { return started.window; }
  ui::CollectionPage* page() const { return window()->collection_page(); }
  ui::ItemListModel* model() const { return page()->item_model(); }
  Session& session() const { return started.app->session(); }
  // The shared list lives here; model() holds the rows the window shows. Tests write to one and
  // wait for the other to follow.
  AppState& state() const { return session().state(); }
  template <typename Widget = QWidget> Widget* get(const char* name) const {
    return test::child<Widget>(window(), name);
  }
  QLineEdit* box() const { return get<QLineEdit>("编辑框1"); }
  QString row_count_label() const { return get<QLabel>("透明标签4")->text(); }
  // The target must bring its own leading slash, because the two parts are simply joined.
  std::string url(std::string_view host, std::string_view target) const {
    return market.host_url(host) + std::string(target);
  }
  // Types an address into the box the way a user does: a click on the prompt,
  // then the text.
  void type_address(const std::string& address) const {
    // The keys are inserted at the cursor, so the box is cleared after the click; otherwise an
    // address left from an earlier step would run into the new one.
    QTest::mouseClick(box(), Qt::LeftButton);
    box()->clear();
    QTest::keyClicks(box(), QString::fromStdString(address));
  }
  // The list view shows exactly what the shared list holds.
  bool view_matches_list() const {
    // A local copy, so the loop walks one state of the list even if a crawl appends meanwhile.
    // Sizes are compared first, which keeps the index valid for both vectors. Title, offer id and
    // the count label are compared; price and address are not.
    const std::vector<ItemRow> rows = state().rows();
    if (rows.size() != model()->rows().size())
      return false;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].title != model()->rows()[i].title ||
          rows[i].offer_id != model()->rows()[i].offer_id)
        return false;
    return row_count_label() == QString::number(rows.size());
  }
  // Waits until the list and the view's model both hold this many rows, running the event loop
  // meanwhile. It compares counts, not contents, and returns at once if they already match. To
  // show that nothing changed, let pending events run first.
  bool wait_rows(size_t rows, int ms = 30000) const {
    return QTest::qWaitFor(
        [&] { return state().row_count() == rows && model()->rows().size() == rows; }, ms);
  }
  // The rows of one call share a single offer id and differ in title: add_rows(2) gives "offer 0"
  // and "offer 1". The numbers start at 0 again in the next call. Price and address stay empty.
  void add_rows(int count, const std::string& first_id = "600000000001") const {
    for (int i = 0; i < count; ++i)
      state().append_row("offer " + std::to_string(i), "", "", first_id);
  }
  // Row numbers are those of the view as shown, after sorting and filtering, not those of the
  // shared list. The current row is left alone, so tests of the copy commands set it separately.
  void select_rows(std::initializer_list<int> rows) const {
    auto* view = get<QTreeView>("超级列表框1");
    view->clearSelection();
    for (int row : rows)
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
};

// One member of a zip file, read with unzip.
std::string unzipped(const std::string& zip, const std::string& member) {
  // With -p unzip writes the member's bytes to standard output. The quotes keep a path with spaces
  // in one argument.
  const std::string command = "unzip -p '" + zip + "' '" + member + "'";
  std::string text;
  // If the pipe cannot be opened the text stays empty, and a caller searching it for an expected
  // string fails there.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    // The buffer has no terminating zero, so the count read is passed along; a result of 0 ends
    // the loop.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

} // namespace

// Each slot but the question box one builds its own Fixture, so no list, folder or simulator count
// passes from one test to the next. The pattern is to click, wait on a condition with the event
// loop running, then compare the shared list, the view and the recorded calls.
class CollectionWindowTest : public QObject {
  Q_OBJECT

private slots:
  // Follows one list through the three modes: 1 single offer, then 20 from a category, then the
  // whole shop of 60, of which 20 are already listed. That gives 1 + 20 + 40 = 61 rows.
  void singleListAndShopThroughTheAddressBox() {
    Fixture f;
    QVERIFY(f.started.started);
    // No mode chosen yet: adding does nothing.
    f.window()->model().address_box().set_text(
        f.url("detail.localhost", "/offer/600000000003.html"));
    // Called directly, with the address put into the window's model, because no mode has been
    // picked. The wait for running intakes comes before the count, so a late row would still be
    // caught.
    f.page()->add_to_list();
    QVERIFY(QTest::qWaitFor([&] { return f.page()->intakes_running() == 0; }, 10000));
    QCOMPARE(f.state().row_count(), 0u);
    QCOMPARE(test::logged_by(f.started.app->session()), std::string());

    // Navigation items 2, 3 and 4 pick the mode: a single offer, a category listing, a whole shop.
    test::click_navigation_item(f.window(), 2);
    f.type_address(f.url("detail.localhost", "/offer/600000000003.html"));
    QTest::keyClick(f.box(), Qt::Key_Return); // Enter adds like the button
    QVERIFY(f.wait_rows(1));
    QCOMPARE(f.model()->rows()[0].offer_id, std::string("600000000003"));
    QVERIFY(!f.model()->rows()[0].title.empty());

    test::click_navigation_item(f.window(), 3);
    // Changing the mode replaces the address typed before with the new mode's prompt.
    QCOMPARE(f.box()->text(), QString("请输入列表地址"));
    f.type_address(f.url("putong.shop.localhost", "/search.htm?search=y&scid=8012&viewType=grid"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    // 1 row from the single offer and 20 from the category.
    QVERIFY(f.wait_rows(21));

    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    // The shop's offers already listed by its category are skipped: no offer twice.
    QVERIFY(QTest::qWaitFor([&] { return f.state().row_count() > 21; }, 30000));
    // An intake can hand over to a crawl, so both counts must reach zero before the list is final.
    // The wait above for a 22nd row has already shown that this crawl did append.
    QVERIFY(QTest::qWaitFor(
        [&] {
          return f.page()->intakes_running() == 0 && f.session().crawls().running_crawls() == 0;
        },
        30000));
    // Rows reach the view through the event loop, so the model may trail the list for a moment
    // after the crawl has ended.
    QVERIFY(
        QTest::qWaitFor([&] { return f.model()->rows().size() == f.state().row_count(); }, 5000));
    // A set drops repeated ids, so its size equals the row count only if no offer is listed twice.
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
    // With 400 ms added to the simulator's answers, a click that waited for the first page would
    // find the intake finished or rows listed. The checks after it expect one intake still running
    // and no row yet.
    Fixture f({"--latency-ms", "400"});
    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    QCOMPARE(f.page()->intakes_running(), 1);
    QCOMPARE(f.state().row_count(), 0u);
    f.type_address(f.url("wangpu.shop.localhost", "/")); // a second crawl beside the first
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    // Two shops of 60 offers each, with no id in common.
    QVERIFY(f.wait_rows(120, 60000));
    QVERIFY(QTest::qWaitFor([&] { return f.session().crawls().running_crawls() == 0; }, 30000));
    QVERIFY(f.view_matches_list());
  }

  // Presses the clear button while a crawl is still appending, then checks that the list and the
  // view agree. Rows cleared on the way are meant to be gone; rows that arrive afterwards must
  // show in both.
  void clearingWhileACrawlAppendsLosesNothing() {
    // 600 offers keep the crawl going long enough for several clears.
    Fixture f({"--offers-per-shop", "600"});
    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    int clears = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
          // The wait's condition also does the clicking. The first clear comes when the view holds
          // more than 20 rows, the second at more than 40, and a fifth at more than 100 is the
          // last.
          if (f.model()->rows().size() > 20 * static_cast<size_t>(clears + 1) && clears < 5) {
            QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
            ++clears;
          }
          return f.session().crawls().running_crawls() == 0 && f.page()->intakes_running() == 0;
        },
        60000));
    QVERIFY(QTest::qWaitFor([&] { return f.view_matches_list(); }, 5000));
    // Without at least one clear the comparison above would prove nothing about clearing.
    QVERIFY(clears > 0);
    // Fewer than the shop's 600 offers remain, so the cleared rows did not come back.
    QVERIFY(f.state().row_count() < 600u);
  }

  void deleteClearAndTheMenu() {
    Fixture f;
    // The first two titles differ only in letter case, and the delete below is expected to treat
    // them as equal.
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

    // The menu is built without being shown, since a popup would wait for the user. The test owns
    // it and triggers its actions directly.
    std::unique_ptr<QMenu> menu = f.page()->build_list_menu();
    QStringList items;
    // Separators become "-", so the grouping of the entries is compared along with their texts and
    // order.
    for (QAction* action : menu->actions())
      items << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(items,
             QStringList({"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-",
                          "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-", "去除重复宝贝"}));
    // Finds the entry by its text and triggers it. A text that matches no entry does nothing, so
    // the comparison of labels above is what makes these calls meaningful.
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
    // With offer 1 deleted, offer 2 is row 0 and offer 3 is row 1, so the copy and open commands
    // below must yield the address of offer 3.
    view->setCurrentIndex(view->model()->index(1, 0));
    choose("复制宝贝地址");
    QCOMPARE(f.desktop.calls.back().second, std::string("http://detail.localhost/offer/3.html"));
    choose("用IE打开宝贝链接");
    QCOMPARE(f.desktop.calls.back(),
             std::make_pair(std::string("open address"),
                            std::string("http://detail.localhost/offer/3.html")));
    choose("用EXCEL打开宝贝列表");
    QCOMPARE(f.desktop.calls.back(),
             std::make_pair(std::string("open file"), spreadsheet_path(f.home.path())));
    // An .xlsx file is a zip archive, and its cell texts are kept in this member. The two texts
    // that must be present show that the file was really read, which gives the check for the
    // absent title its weight.
    const std::string cells = unzipped(spreadsheet_path(f.home.path()), "xl/sharedStrings.xml");
    QVERIFY2(cells.find("same TITLE") != std::string::npos, cells.c_str());
    QVERIFY(cells.find("http://detail.localhost/offer/3.html") != std::string::npos);
    QVERIFY(cells.find("Same title") == std::string::npos); // deleted before

    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton); // on an empty list
    QCOMPARE(f.row_count_label(), QString("0"));
  }

  // A header click sorts the list (prices as numbers), Ctrl+F opens the find
  // box that keeps the rows whose title or offer id holds its text, and "删除"
  // and the menu act on the rows selected there, mapped to the list's rows.
  void deleteInASortedFilteredView() {
    Fixture f;
    // The prices are chosen so that text order and number order differ: as text "100" and "12.5"
    // would come before "5", as numbers 5 and 8 come first.
    f.state().append_row("陶瓷碗 A", "30", "http://a/1", "700000000001");
    f.state().append_row("竹筷 B", "5", "http://a/2", "700000000002");
    f.state().append_row("陶瓷盘 C", "12.5", "http://a/3", "700000000003");
    f.state().append_row("玻璃杯 D", "100", "http://a/4", "700000000004");
    f.state().append_row("陶瓷杯 E", "8", "http://a/5", "700000000005");
    QVERIFY(f.wait_rows(5));
    test::click_navigation_item(f.window(), 2);
    auto* view = f.get<QTreeView>("超级列表框1");
    // The view's own model, not f.model(): its row numbers follow the sorting and the filter, so
    // reading through it gives what the user sees.
    QAbstractItemModel* shown = view->model();
    // The displayed texts of one column, from the top shown row to the bottom one.
    auto column = [&](int column) {
      QStringList cells;
      for (int row = 0; row < shown->rowCount(); ++row)
        cells << shown->index(row, column).data().toString();
      return cells;
    };
    QCOMPARE(column(kPriceColumn),
             QStringList({"30", "5", "12.5", "100", "8"})); // the list's order
    QHeaderView* header = view->header();
    // Five pixels right of the section's left edge and halfway down, so the click lands inside the
    // price section. The position is relative to the viewport, which is also where the click is
    // sent.
    const QPoint price_header(header->sectionViewportPosition(kPriceColumn) + 5,
                              header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, price_header);
    QCOMPARE(column(kPriceColumn), QStringList({"5", "8", "12.5", "30", "100"}));
    // The second click turns the order to descending, and it stays so to the end of the test. The
    // filtered lists below are therefore ordered by price from high to low.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, price_header);
    QCOMPARE(column(kPriceColumn), QStringList({"100", "30", "12.5", "8", "5"}));

    f.window()->activateWindow();
    // Key focus needs an active window; without this wait the focus check further down could fail
    // on timing alone.
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    auto* find = f.get<QLineEdit>("查找框");
    QVERIFY(find->isVisible());
    QVERIFY(find->hasFocus());
    // Typed as one key event carrying the text, as an input method sends it.
    QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, QString("陶瓷"), Qt::NoModifier);
    // Three titles hold the text, at the prices 30, 12.5 and 8.
    QCOMPARE(column(kTitleColumn), QStringList({"陶瓷碗 A", "陶瓷盘 C", "陶瓷杯 E"}));
    f.select_rows({0, 2}); // A and E: the list's rows 0 and 4
    QTest::mouseClick(f.get<QPushButton>("按钮6"), Qt::LeftButton);
    QVERIFY(f.wait_rows(3));
    // B, C and D are left. Had the view's rows 0 and 2 been used on the list directly, A and C
    // would have gone. The shared list also keeps its own order, since sorting touches only the
    // view.
    QCOMPARE(f.state().column(kOfferIdColumn),
             std::vector<std::string>({"700000000002", "700000000003", "700000000004"}));
    // The filter stays in force after the delete, so B and D remain hidden.
    QCOMPARE(column(kTitleColumn), QStringList({"陶瓷盘 C"}));

    // By offer id, through the menu.
    find->clear();
    // The end of 700000000004; no other id and no title contains it.
    QTest::keyClicks(find, "00004");
    QCOMPARE(column(kTitleColumn), QStringList({"玻璃杯 D"}));
    f.select_rows({0});
    // Copying takes the current row, and the row number is again one of the filtered view.
    view->setCurrentIndex(shown->index(0, 0));
    std::unique_ptr<QMenu> menu = f.page()->build_list_menu();
    auto choose = [&](const char* text) {
      for (QAction* action : menu->actions())
        if (action->text() == text)
          action->trigger();
    };
    choose("复制宝贝名称");
    QCOMPARE(f.desktop.calls.back(), std::make_pair(std::string("copy"), std::string("玻璃杯 D")));
    f.select_rows({0});
    choose("删除选中宝贝");
    QVERIFY(f.wait_rows(2));
    QCOMPARE(f.state().column(kOfferIdColumn),
             std::vector<std::string>({"700000000002", "700000000003"}));

    // Escape empties and closes the find box: every row is back, still sorted.
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    // B at 5 and C at 12.5 are left, still from high to low.
    QCOMPARE(column(kPriceColumn), QStringList({"12.5", "5"}));
  }

  // A round trip: two rows are exported, the list is emptied, and the same file brings them back.
  // The title with a space and the decimal price show that fields survive the file unchanged.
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

    // Emptied first, so the two rows that follow can come only from the file.
    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    QTest::mouseClick(f.get<QPushButton>("添加到列表1"), Qt::LeftButton);
    QVERIFY(f.wait_rows(2));
    QCOMPARE(f.model()->rows()[0].title, std::string("简约竹制餐盘 KS1-001"));
    QCOMPARE(f.model()->rows()[1].price, std::string("79.49"));
    QCOMPARE(f.messages.messages.back().first, std::string(kImportedMessage));

    f.dialog.answer = f.home.file("missing.txt"); // cannot be opened: the list stays
    QTest::mouseClick(f.get<QPushButton>("添加到列表1"), Qt::LeftButton);
    // The message is a fixed text followed by the path that could not be opened.
    QCOMPARE(f.messages.messages.back().first,
             std::string(kImportFailedMessage) + f.home.file("missing.txt"));
    QVERIFY(f.wait_rows(2));
  }

  // Import keeps the list when the file holds no list line, and asks before
  // it replaces or adds to rows already listed; 清空 asks before it empties.
  void importAndClearAskBeforeTheListChanges() {
    Fixture f;
    f.state().append_row("kept", "1", "http://a/1", "1");
    QVERIFY(f.wait_rows(1));
    auto* import = f.get<QPushButton>("添加到列表1");
    const std::string picture = f.home.file("picture.txt"); // a picture renamed .txt
    // The length is given because the bytes contain zeros: without it the string would end after
    // the 8-byte signature. 8 for the signature, 4 for the chunk length, 4 for its name and 4 of
    // its data make 20.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
    QVERIFY(write_file_atomically(picture, Bytes(png.begin(), png.end())));
    f.dialog.answer = picture;
    QTest::mouseClick(import, Qt::LeftButton);
    QCOMPARE(f.messages.messages.back().first, std::string(kNoListLinesMessage) + picture);
    // The file's content is judged before the user is asked, so a file without list lines leads to
    // a message and no question.
    QVERIFY(f.messages.questions.empty());
    // The row count is already 1, so wait_rows(1) would succeed at once. Running the pending
    // events first gives a wrong change the chance to show.
    QCoreApplication::processEvents();
    QVERIFY(f.wait_rows(1));
    QCOMPARE(f.model()->rows()[0].title, std::string("kept"));

    const std::string list = f.home.file("list.txt");
    // Each line holds title, offer id, price and address parted by "||" and ends with a carriage
    // return and a line feed.
    const std::string lines = "new 1||11||1.00||http://a/11\r\nnew 2||12||2.00||http://a/12\r\n";
    QVERIFY(write_file_atomically(list, Bytes(lines.begin(), lines.end())));
    f.dialog.answer = list;
    // The prepared answer is the text of the choice. Adding puts the file's 2 rows after the kept
    // one, which makes 3.
    f.messages.answers = {"添加"};
    QTest::mouseClick(import, Qt::LeftButton);
    QVERIFY(f.wait_rows(3));
    QCOMPARE(f.messages.questions.size(), size_t(1));
    QCOMPARE(f.messages.questions[0].choices, std::vector<std::string>({"替换", "添加", "取消"}));
    QCOMPARE(f.model()->rows()[0].title, std::string("kept"));
    QCOMPARE(f.model()->rows()[2].title, std::string("new 2"));
    // Cancelling must leave 3 rows; adding again would make 5 and replacing would make 2.
    f.messages.answers = {"取消"};
    QTest::mouseClick(import, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(f.wait_rows(3));
    // Replacing drops the 3 listed rows and leaves the file's 2.
    f.messages.answers = {"替换"};
    QTest::mouseClick(import, Qt::LeftButton);
    QVERIFY(f.wait_rows(2));
    QCOMPARE(f.model()->rows()[0].title, std::string("new 1"));
    QVERIFY(f.view_matches_list());

    auto* clear = f.get<QPushButton>("按钮7");
    f.messages.answers = {"取消"};
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(f.messages.questions.back().text, std::string("确定要清空列表中的 2 个宝贝吗？"));
    QCoreApplication::processEvents();
    QVERIFY(f.wait_rows(2));
    f.messages.answers = {"清空"};
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    // The count is noted so that the click on the empty list can be shown to add no question.
    const size_t asked = f.messages.questions.size();
    QTest::mouseClick(clear, Qt::LeftButton); // an empty list: nothing to ask
    QCOMPARE(f.messages.questions.size(), asked);
  }

  // The window's question box: one button per choice, the clicked one answers.
  void questionBoxAnswersWithTheClickedButton() {
    // Checks the real message box instead of the recording sink, so no app is needed. ask() blocks
    // until it is answered, so the click has to be arranged before the call; the result is the
    // position of the chosen text.
    ui::MessageBoxSink sink;
    for (int i = 0; i < 3; ++i) {
      test::click_in_next_modal(QString::fromUtf8(kImportChoices[size_t(i)]));
      QCOMPARE(sink.ask("列表中已有 1 个宝贝。", "导入列表", kImportChoices), i);
      QVERIFY(test::modal_was_answered());
    }
  }

  // Takes one run from the start button through the report to the package check. Two ids are known
  // to the simulator and 600000000099 is not, which gives the report's 3 in total, 2 succeeded and
  // 1 failed.
  void runFromTheButtonToTheReport() {
    Fixture f;
    for (const std::string id : {"600000000001", "600000000003", "600000000099"})
      f.state().append_row("offer " + id, "", "http://detail.localhost/offer/" + id + ".html", id);
    auto* start = f.get<QPushButton>("开始");
    auto* pause = f.get<QPushButton>("暂停按钮");
    auto* stop = f.get<QPushButton>("停止按钮");
    QCOMPARE(start->text(), QString("生成数据包"));
    QVERIFY(start->isEnabled() && !pause->isEnabled() && !stop->isEnabled());
    // Both spies must exist before the click, because a spy records only signals sent after it was
    // made.
    QSignalSpy reports(f.window(), &ui::MainWindow::reportOpened);
    QSignalSpy controls(&f.window()->bridge(), &ui::EngineBridge::runControlsChanged);
    QTest::mouseClick(start, Qt::LeftButton);
    // The buttons follow the run controls at the next turn of the event loop.
    QVERIFY(QTest::qWaitFor([&] { return !controls.isEmpty(); }, 5000));
    QVERIFY(!start->isEnabled() && pause->isEnabled() && stop->isEnabled());
    QVERIFY(reports.wait(60000));
    // The signal carries the report window as its first argument.
    auto* report = reports.at(0).at(0).value<QWidget*>();
    QCOMPARE(report->windowTitle(), QString("复制完成！"));
    QVERIFY(!report->isModal());
    QCOMPARE(report->size(), QSize(kReportWidth, kReportHeight));
    QCOMPARE(test::child<QLabel>(report, "透明标签4")->text(), QString("下载总数： 3"));
    QCOMPARE(test::child<QLabel>(report, "透明标签2")->text(), QString("成功下载： 2"));
    QCOMPARE(test::child<QLabel>(report, "透明标签3")->text(), QString("下载失败： 1"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.contains(report->frameGeometry()));
    // QRect::right() is the last pixel inside the area, x + width - 1, so 1 is added to get the
    // edge: an area starting at 0 and 1920 wide has right() 1919 and its edge at 1920. The same
    // holds for bottom().
    QCOMPARE(report->pos(), QPoint(area.right() + 1 - kReportWidth - kReportRightMargin,
                                   area.bottom() + 1 - kReportHeight - kReportBottomMargin));
    QVERIFY(std::filesystem::exists(f.state().save_path()));
    // Where the package and the pictures are, and the way to them.
    QCOMPARE(test::child<QLabel>(report, "数据包标签")->text(), QString("数据包："));
    QCOMPARE(test::child<QLineEdit>(report, "数据包路径")->text(),
             QString::fromStdString(f.state().save_path()));
    QCOMPARE(test::child<QLineEdit>(report, "图片文件夹路径")->text(),
             QString::fromStdString(f.state().picture_folder()));
    QTest::mouseClick(test::child<QPushButton>(report, "打开文件夹"), Qt::LeftButton);
    // The folder that contains the package is opened, not the package itself.
    QCOMPARE(f.desktop.calls.back(),
             std::make_pair(std::string("open file"),
                            std::filesystem::path(f.state().save_path()).parent_path().string()));
    // The failed item back into the list, asked as an import asks.
    auto* retry = test::child<QPushButton>(report, "重试失败的宝贝");
    QVERIFY(retry);
    // The list still holds the 3 rows of the run, so the retry has something to replace and asks.
    // Replacing leaves just the failed one.
    f.messages.answers = {"替换"};
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY2(!f.messages.questions.empty(), f.messages.messages.back().first.c_str());
    QCOMPARE(f.messages.questions.back().choices,
             std::vector<std::string>({"替换", "添加", "取消"}));
    QVERIFY(f.wait_rows(1));
    QCOMPARE(f.model()->rows()[0].offer_id, std::string("600000000099"));
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled() && !stop->isEnabled(); }, 5000));
    // Writes the log lines still waiting into the view, so the text read next is complete.
    f.page()->log_view()->flush();
    QVERIFY(f.page()->log_view()->toPlainText().contains("文件写成功！"));
    QCOMPARE(reports.count(), 1);
    f.window()->run_progress()->refresh();
    // A child widget counts as visible only while its window is, so the check applies when the
    // window is shown.
    QVERIFY(f.window()->run_progress()->isVisible() || !f.window()->isVisible());
    // The report and the check it asks for belong to the window that opened
    // them; the check runs off this thread and its table opens when it ends.
    QCOMPARE(report->parentWidget(), static_cast<QWidget*>(f.window()));
    QSignalSpy checks(f.window(), &ui::MainWindow::checkOpened);
    QTest::mouseClick(test::child<QPushButton>(report, "检查按钮"), Qt::LeftButton);
    QVERIFY(checks.wait(30000));
    auto* check = checks.at(0).at(0).value<QWidget*>();
    QCOMPARE(check->parentWidget(), static_cast<QWidget*>(f.window()));
    const QString check_summary = test::child<QLabel>(check, "检查摘要")->text();
    // The failed offer is not in the package, so the check counts 2 of the 3.
    QVERIFY2(check_summary.startsWith("2 个宝贝") && check_summary.contains("报告："),
             qPrintable(check_summary));
    QVERIFY(!f.session().package_checker().running());
    check->close();
    report->close();
  }

  // A second run from the window after the first finished: start on an
  // emptied list does nothing, then a new list runs and reports again.
  void secondRunAfterAFinishedOne() {
    // Shows that a finished run leaves the window ready for another, and how a second report is
    // placed beside one that is still open.
    Fixture f;
    f.add_rows(2);
    QSignalSpy reports(f.window(), &ui::MainWindow::reportOpened);
    auto* start = f.get<QPushButton>("开始");
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    // The report can open before the buttons have followed the end of the run, and a click on a
    // disabled button is ignored.
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled(); }, 5000));
    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    QTest::mouseClick(start, Qt::LeftButton); // nothing to do
    QVERIFY(start->isEnabled());
    QVERIFY(!f.session().runner().running());
    f.add_rows(3, "600000000003");
    QTest::mouseClick(start, Qt::LeftButton);
    // Waits for a further signal; the spy keeps the first one, so the new report is entry 1.
    QVERIFY(reports.wait(60000));
    QCOMPARE(reports.count(), 2);
    auto* second = reports.at(1).at(0).value<QWidget*>();
    QCOMPARE(test::child<QLabel>(second, "透明标签4")->text(), QString("下载总数： 3"));
    QCOMPARE(test::child<QLabel>(second, "透明标签2")->text(), QString("成功下载： 3"));
    // Not on top of the first: offset from it, and inside the available area.
    auto* first = reports.at(0).at(0).value<QWidget*>();
    // The offset goes up and to the left. The first report sits near the lower right corner, so
    // moving the other way could take the second one off the screen.
    QCOMPARE(second->pos(), first->pos() - QPoint(kReportCascade, kReportCascade));
    QVERIFY(
        QGuiApplication::primaryScreen()->availableGeometry().contains(second->frameGeometry()));
    // findChild() returns null when there is no such button, which is the expected result here.
    QVERIFY(!second->findChild<QPushButton*>("重试失败的宝贝")); // nothing failed
  }

  // Pauses, resumes, pauses again and stops one run, then starts another. The pause button's text
  // tells the state: "继续" while paused, "暂停" otherwise.
  void pauseResumeAndStop() {
    // The slow answers and 12 rows keep the run alive through these steps.
    Fixture f({"--latency-ms", "300"});
    f.add_rows(12);
    auto* start = f.get<QPushButton>("开始");
    auto* pause = f.get<QPushButton>("暂停按钮");
    auto* stop = f.get<QPushButton>("停止按钮");
    QSignalSpy reports(f.window(), &ui::MainWindow::reportOpened);
    ui::RunProgressWidget* progress = f.window()->run_progress();
    QTest::mouseClick(start, Qt::LeftButton);
    // The buttons follow the run controls at the next turn of the event loop.
    QVERIFY(QTest::qWaitFor([&] { return pause->isEnabled(); }, 5000));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pause->text() == "继续"; }, 5000));
    // Paused: the status bar says so, and its figures hold still.
    const auto run = f.session().runner().last_run();
    // All five workers must be waiting. Until then an offer being worked on could still finish and
    // change the figures compared below.
    QVERIFY(QTest::qWaitFor([&] { return run->waiting_at_gate() == 5; }, 20000));
    progress->refresh();
    QVERIFY2(progress->text().startsWith("已暂停  已完成 "), qPrintable(progress->text()));
    const QString held = progress->text();
    // Figures that drifted would change within this deadline: they must not.
    QVERIFY(!QTest::qWaitFor(
        [&] {
          // The text is brought up to date inside the condition, so a figure that moved would be
          // seen.
          progress->refresh();
          return progress->text() != held;
        },
        400));
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pause->text() == "暂停"; }, 5000));
    progress->refresh();
    QVERIFY(!progress->text().startsWith("已暂停"));

    // Stopped while paused: the status bar and the log say the run stopped.
    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pause->text() == "继续"; }, 5000));
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] { return start->isEnabled() && !pause->isEnabled() && !stop->isEnabled(); }, 5000));
    // Work already begun may take a moment to wind down, so the end is awaited before files and
    // counts are checked.
    QVERIFY(f.session().runner().wait_until_ended(std::chrono::seconds(20)));
    // Lets a report signal still queued arrive, so that a count of 0 means none was sent.
    QCoreApplication::processEvents();
    QVERIFY(!std::filesystem::exists(f.state().save_path()));
    QCOMPARE(reports.count(), 0);
    progress->refresh();
    QVERIFY2(progress->text().startsWith("已停止  已完成 "), qPrintable(progress->text()));
    // A stopped run may show its rate after the count, so either ending is accepted, but a
    // remaining time is not.
    QVERIFY(progress->text().endsWith("/12 个宝贝") || progress->text().contains("个/秒"));
    QVERIFY(!progress->text().contains("剩余"));
    // Read after the run has ended, so the number is final and matches the one in the log line.
    const std::string line = stopped_run_line(run->items_done(), 12);
    QVERIFY(test::logged_by(f.started.app->session()).ends_with(line));
    // The log reaches the view with the next frame's delivery.
    QVERIFY(QTest::qWaitFor(
        [&] {
          // Flushed on each try, since the line may reach the view's queue only later. The line is
          // trimmed so that its line break plays no part in the search.
          f.page()->log_view()->flush();
          return f.page()->log_view()->toPlainText().contains(
              QString::fromStdString(line).trimmed());
        },
        5000));

    // The next run starts with the button reading "暂停".
    QCOMPARE(pause->text(), QString("继续"));
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return pause->isEnabled(); }, 5000));
    QCOMPARE(pause->text(), QString("暂停"));
    // last_run() now gives the new run; the pause of the stopped one has not carried over.
    QVERIFY(!f.session().runner().last_run()->paused());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(f.session().runner().wait_until_ended(std::chrono::seconds(20)));
  }

  // A path typed into the save path box goes through the rule of "更改": a
  // bare name gets ".csv", missing folders are made, the pictures follow; a
  // path that cannot be written refuses the run, naming it.
  void typedSavePathTakesTheDialogsRule() {
    Fixture f;
    f.add_rows(1);
    auto* save_path = f.get<QLineEdit>("编辑框3");
    QSignalSpy reports(f.window(), &ui::MainWindow::reportOpened);

    // A plain file stands where a folder would be needed, so "blocked/out" cannot be made whatever
    // rights the test runs with.
    QVERIFY(write_file_atomically(f.home.file("blocked"), "in the way"));
    const std::string unwritable = f.home.file("blocked/out/shop.csv");
    save_path->clear();
    QTest::keyClicks(save_path, QString::fromStdString(unwritable));
    QTest::mouseClick(f.get<QPushButton>("开始"), Qt::LeftButton);
    QVERIFY(!f.session().runner().running());
    // Compares the beginning only, leaving room for further text after the path.
    QVERIFY2(
        f.messages.messages.back().first.starts_with(std::string(kPackagePathRefused) + unwritable),
        f.messages.messages.back().first.c_str());
    QCOMPARE(f.messages.messages.back().second, std::string("提示"));
    // The path is checked before the first offer is requested.
    QCOMPARE(f.market.stats().number("offers_served"), 0);

    save_path->clear();
    QTest::keyClicks(save_path, QString::fromStdString(f.home.file("new/folder/shop")));
    QTest::keyClick(save_path, Qt::Key_Return); // leaving the box takes the path
    // The typed "shop" becomes "shop.csv", and the pictures go to the folder of the same name
    // without the ending.
    QCOMPARE(save_path->text(), QString::fromStdString(f.home.file("new/folder/shop.csv")));
    QCOMPARE(f.state().picture_folder(), f.home.file("new/folder/shop"));
    QTest::mouseClick(f.get<QPushButton>("开始"), Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    QVERIFY(std::filesystem::is_regular_file(f.home.file("new/folder/shop.csv")));
    QVERIFY(std::filesystem::is_directory(f.home.file("new/folder/shop")));
    auto* report = reports.at(0).at(0).value<QWidget*>();
    QCOMPARE(test::child<QLineEdit>(report, "数据包路径")->text(),
             QString::fromStdString(f.home.file("new/folder/shop.csv")));
  }

  // A run without failures removes the failed list an earlier run of the same
  // package left; a package that cannot be written at the end goes to the home
  // folder, and the report names that place.
  void staleFailedListGoesAndTheReportNamesTheFallback() {
    // Three runs write to the same package path: one with a failure, one without, and one whose
    // folder is taken away before the end.
    Fixture f;
    auto* save_path = f.get<QLineEdit>("编辑框3");
    save_path->clear();
    QTest::keyClicks(save_path, QString::fromStdString(f.home.file("out/shop.csv")));
    QSignalSpy reports(f.window(), &ui::MainWindow::reportOpened);
    auto* start = f.get<QPushButton>("开始");
    // The failed list sits beside the package and takes its name: shop.csv gives shop-failed.txt.
    const std::string failed_list = f.home.file("out/shop-failed.txt");

    f.add_rows(1);
    f.add_rows(1, "600000000099"); // unknown: fails
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    QVERIFY(std::filesystem::exists(failed_list));
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled(); }, 5000));

    f.messages.answers = {"清空"};
    QTest::mouseClick(f.get<QPushButton>("按钮7"), Qt::LeftButton);
    QVERIFY(f.wait_rows(0));
    // Two rows of an offer the simulator knows, so this run has no failure and the old list must
    // go.
    f.add_rows(2, "600000000003");
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    QVERIFY(!std::filesystem::exists(failed_list));
    QVERIFY(test::logged_by(f.started.app->session())
                .find("已删除上次的失败宝贝列表：" + failed_list) != std::string::npos);
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled(); }, 5000));

    // Held at the gate, the run loses its folder: the write at the end fails.
    QTest::mouseClick(start, Qt::LeftButton);
    // The pause button takes clicks only once the run's controls have reached the window.
    QVERIFY(QTest::qWaitFor([&] { return f.get<QPushButton>("暂停按钮")->isEnabled(); }, 5000));
    QTest::mouseClick(f.get<QPushButton>("暂停按钮"), Qt::LeftButton);
    // With 2 rows for 5 workers some find nothing to do and finish: 2 waiting and 3 finished also
    // make 5. Waiting for 5 at the gate alone could run out of time.
    const auto run = f.session().runner().last_run();
    // Every worker either waits at the gate or found no item left: none is busy.
    QVERIFY(QTest::qWaitFor([&] { return run->waiting_at_gate() + run->finished_workers() == 5; },
                            30000));
    std::filesystem::remove_all(f.home.file("out"));
    // A file in the folder's place keeps the folder from being made again when the package is
    // written.
    QVERIFY(write_file_atomically(f.home.file("out"), "in the way"));
    QTest::mouseClick(f.get<QPushButton>("暂停按钮"), Qt::LeftButton);
    QVERIFY(reports.wait(60000));
    // The third report of this test, after those of the two earlier runs.
    auto* report = reports.at(2).at(0).value<QWidget*>();
    QCOMPARE(test::child<QLabel>(report, "数据包标签")->text(), QString("数据包已另存到："));
    const QString fallback = test::child<QLineEdit>(report, "数据包路径")->text();
    QVERIFY2(fallback.startsWith(QString::fromStdString(f.home.path() + "/package-")),
             qPrintable(fallback));
    QVERIFY(std::filesystem::is_regular_file(fallback.toStdString()));
  }

  // Errors and crawls where the eye is: the status bar.
  void statusBarShowsRejectedAddressesAndCrawlsWhichStopStops() {
    // Slow answers and 400 offers leave time to stop the crawl before it has read the whole shop.
    Fixture f({"--latency-ms", "300", "--offers-per-shop", "400"});
    auto* status = f.get<QStatusBar>("状态条1");
    test::click_navigation_item(f.window(), 3);
    f.type_address("http://not-a-listing.localhost/abc.html");
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] { return status->currentMessage() == "分类地址输入不正确，未识别到宝贝！"; }, 10000));
    // A rejected address stays in the box, where the user can correct it.
    QCOMPARE(f.box()->text(), QString("http://not-a-listing.localhost/abc.html"));

    test::click_navigation_item(f.window(), 4);
    f.type_address(f.url("putong.shop.localhost", "/"));
    auto* stop = f.get<QPushButton>("停止按钮");
    QVERIFY(!stop->isEnabled());
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    // The stop button serves crawls too: it becomes active here although no package run has been
    // started.
    QVERIFY(QTest::qWaitFor(
        [&] { return status->currentMessage().startsWith("正在采集：已读 ") && stop->isEnabled(); },
        30000));
    QVERIFY2(status->currentMessage().contains(" 页，找到 "), qPrintable(status->currentMessage()));
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return f.session().crawls().running_crawls() == 0; }, 20000));
    QVERIFY(test::logged_by(f.started.app->session()).find("已停止采集：已读 ") !=
            std::string::npos);
    QVERIFY(QTest::qWaitFor([&] { return !stop->isEnabled(); }, 5000));
    QVERIFY(status->currentMessage().startsWith("采集结束"));
    // Fewer rows than the shop's 400 offers show that the crawl was cut short.
    QVERIFY(f.state().row_count() < 400u);

    // A single offer, which starts no crawl, says the list's new count too.
    const size_t listed = f.state().row_count();
    test::click_navigation_item(f.window(), 2);
    f.type_address(f.url("detail.localhost", "/offer/600000000001.html"));
    QTest::mouseClick(f.get<QPushButton>("添加到列表"), Qt::LeftButton);
    // The single offer adds one row to those left by the stopped crawl: 40 listed rows would make
    // the message say 41.
    const QString expected = QString("采集结束，列表中共 %1 个宝贝").arg(listed + 1);
    QVERIFY2(QTest::qWaitFor([&] { return status->currentMessage() == expected; }, 10000),
             qPrintable(status->currentMessage()));
  }

  void startRefusals() {
    Fixture f;
    f.add_rows(2);
    auto* save_path = f.get<QLineEdit>("编辑框3");
    save_path->clear();
    // A letter typed and deleted leaves the box empty through the keyboard. clear() alone changes
    // the text from code, and QLineEdit does not send textEdited for that.
    QTest::keyClick(save_path, Qt::Key_A);
    QTest::keyClick(save_path, Qt::Key_Backspace);
    QTest::mouseClick(f.get<QPushButton>("开始"), Qt::LeftButton);
    QCOMPARE(f.messages.messages.back(),
             std::make_pair(std::string("请检查保存的文件名是否正确！"), std::string("提示")));
    QVERIFY(!f.session().runner().running());

    // A usable path comes first, so the next refusal can only be about the number of rows.
    QTest::keyClicks(save_path, QString::fromStdString(f.home.file("big.csv")));
    // 2 + 999 = 1001, one more than the limit of 1000.
    f.add_rows(999); // 1001 rows
    QTest::mouseClick(f.get<QPushButton>("开始"), Qt::LeftButton);
    QCOMPARE(f.messages.messages.back(),
             std::make_pair(
                 std::string("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"),
                 std::string("提示")));
    QVERIFY(!f.session().runner().running());
    QVERIFY(f.get<QPushButton>("开始")->isEnabled());
    // Neither refused start requested an offer from the simulator.
    QCOMPARE(f.market.stats().number("offers_served"), 0);
  }
};

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CollectionWindowTest)
#include "collection_window_test.moc"
