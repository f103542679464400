// The window working in its workspace: the list of the last session back at
// start, a run cut short offered again, the 已生成 column, 去除重复宝贝 and
// the skip note in the status bar.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "collection/collection_context.h"
#include "collection/list_operations.h"
#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/home_folder.h"
#include "shell/ui/collection_page.h"
#include "shell/ui/item_list_model.h"
#include "shell/ui/main_window.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "workspace/workspace.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <filesystem>

using namespace kestrani;

namespace {

// One running application on a given home folder and market port, with fakes in place of message
// boxes, file dialogs and the desktop. The options hold raw pointers to the fakes, so these are
// declared before started: members are destroyed in reverse order, and the app must go before what
// it points to. The spy in reports comes last and so goes first, before the window it watches.
struct App {
  test::RecordingMessageSink messages;
  test::FixedListFileDialog dialog{std::nullopt};
  test::RecordingDesktopServices desktop;
  test::StartedApp started;

  // answer_yes has to be set before start_app, because the question about an unfinished run is
  // asked and answered during start, before a test can reach the App.
  App(const std::string& home, int market_port, bool answer_yes = false) {
    messages.answer_yes = answer_yes;
    ui::DesktopOptions options{.home_folder = home,
                               .endpoints = Endpoints::for_local_market(market_port),
                               .messages = &messages,
                               .file_dialogs = &dialog,
                               .desktop = &desktop,
                               .tray_available = false};
    started = test::start_app(options, test::Config::FromEndpoints, [this](ui::DesktopApp& app) {
      reports = std::make_unique<QSignalSpy>(app.window(), &ui::MainWindow::reportOpened);
    });
  }
  // A destructor's body runs before its members are destroyed, so work is stopped while the
  // window, the spy and the fakes still exist.
  ~App() { session().stop_everything(); }

  ui::MainWindow* window() const { return started.app->window(); }
  ui::ItemListModel* model() const { return window()->collection_page()->item_model(); }
  Session& session() const { return started.app->session(); }
  AppState& state() const { return session().state(); }

  std::unique_ptr<QSignalSpy> reports;
};

// Keeps order and duplicates, so a comparison with the result also checks the order of the list.
std::vector<std::string> offer_ids(const std::vector<ItemRow>& rows) {
  std::vector<std::string> ids;
  for (const ItemRow& row : rows)
    ids.push_back(row.offer_id);
  return ids;
}

} // namespace

class WorkspaceWindowTest : public QObject {
  Q_OBJECT
private slots:
  // Two App objects, one after the other on the same home folder, stand for two sessions. Deleting
  // row 1 of rows 0 to 2 takes out the id ending in 002, so the second session must show 001 and
  // then 003.
  void theListOfTheLastSessionIsBackAtStart() {
    test::MarketProcess market;
    test::TempDir home;
    {
      App first(home.path(), market.port());
      QVERIFY(first.started.started);
      QCOMPARE(first.model()->rowCount(), 0);
      for (const char* id : {"600000000001", "600000000002", "600000000003"})
        first.state().append_row(std::string("宝贝 ") + id, "1.00", "http://a/", id);
      first.state().delete_row(1);
    }
    App second(home.path(), market.port());
    QVERIFY(second.started.started);
    // Runs the event loop while it waits, since the rows need not be in the model as soon as start
    // returns.
    QVERIFY(QTest::qWaitFor([&] { return second.model()->rowCount() == 2; }, 5000));
    QCOMPARE(offer_ids(second.model()->rows()),
             (std::vector<std::string>{"600000000001", "600000000003"}));
    QCOMPARE(second.messages.questions.size(), size_t{0}); // no run to continue
  }

  void aRunCutShortIsOfferedAtStartAndGoesOn() {
    test::MarketProcess market;
    test::TempDir home;
    const std::string package = home.file("cut.csv");
    {
      // Writes the unfinished run straight into the workspace file the application will open. The
      // scope closes this Workspace before the App starts on the same folder.
      Workspace workspace;
      QVERIFY(workspace.open(workspace_file_path(home.path())));
      const std::vector<ItemRow> items{{"one", "1", "http://a/1", "600000000001"},
                                       {"three", "3", "http://a/3", "600000000003"}};
      const std::int64_t run =
          workspace.begin_run(RunStart{items, package, 5, "desc_pictures=0;fail_mode=3"});
      QVERIFY(run != 0);
      // Only the first of the two items is recorded as finished, which gives the 1/2 in the
      // question. Its row text is one no fetched offer would produce, so finding it in the package
      // shows that the stored row was reused.
      QVERIFY(workspace.record_item(run, FinishedItem{1, items[0], true, "KEPT ROW\r\n", {}, {}}));
    }
    App app(home.path(), market.port(), true);
    QVERIFY(app.started.started);
    QCOMPARE(app.messages.questions.size(), size_t{1});
    QCOMPARE(app.messages.questions[0].text,
             std::string("上次的生成未完成（已完成 1/2 个宝贝），是否继续？"));
    // The report may already have opened during start. wait() sees only later signals, so without
    // the count check it would run into its 60 seconds and fail.
    QVERIFY(app.reports->count() > 0 || app.reports->wait(60000));
    QCOMPARE(app.state().save_path(), package);
    Bytes bytes;
    QVERIFY(read_file(package, bytes));
    const std::string text = gbk_to_utf8(bytes);
    // The kept row first (list order), then the one fetched now.
    const size_t kept = text.find("KEPT ROW\r\n");
    QVERIFY(kept != std::string::npos);
    QVERIFY(text.find("600000000003") > kept);
    // One offer served for a run of two items: the finished one was not fetched again.
    QCOMPARE(market.stats().number("offers_served"), 1LL);
    // Finished: the next 生成数据包 on that package asks nothing.
    QVERIFY(!app.session().unfinished_run(package));

    // The 已生成 column names the package for the offer fetched now.
    app.state().append_row("three", "3", "http://a/3", "600000000003");
    // append_row is given no package name, so the column has to find it through the earlier run.
    QVERIFY(QTest::qWaitFor([&] { return app.model()->rowCount() >= 1; }, 5000));
    const int last = app.model()->rowCount() - 1;
    QVERIFY(app.model()
                ->data(app.model()->index(last, 4))
                .toString()
                .contains(QString::fromStdString(package)));
    QCOMPARE(app.model()->headerData(4, Qt::Horizontal).toString(), QString("已生成"));
  }

  // The refusal must outlast the App it was given to: the first start asks once and gets a no, and
  // a second start on the same folder asks nothing. Both use one market process, so the zero
  // offers served covers both.
  void declinedRunIsNotOfferedAgain() {
    test::MarketProcess market;
    test::TempDir home;
    {
      Workspace workspace;
      QVERIFY(workspace.open(workspace_file_path(home.path())));
      QVERIFY(workspace.begin_run(
                  RunStart{{{"one", "1", "u", "600000000001"}}, home.file("x.csv"), 5, ""}) != 0);
    }
    {
      App app(home.path(), market.port(), false);
      QCOMPARE(app.messages.questions.size(), size_t{1});
    }
    App again(home.path(), market.port(), false);
    QCOMPARE(again.messages.questions.size(), size_t{0});
    QCOMPARE(market.stats().number("offers_served"), 0LL);
  }

  void duplicatesAreSkippedToldAndRemovedFromTheMenu() {
    test::MarketProcess market;
    test::TempDir home;
    App app(home.path(), market.port());
    QVERIFY(app.started.started);
    app.state().append_row("a", "1", "u", "600000000001");
    // Same offer id under another title: both rows are listed at first, and the differing title
    // must not save the second from removal.
    app.state().append_row("a twice", "1", "u", "600000000001");
    QVERIFY(QTest::qWaitFor([&] { return app.model()->rowCount() == 2; }, 5000));
    // The menu is built but not shown, and trigger() fires the action directly. The pointer must
    // be held until then, as the actions belong to the menu.
    std::unique_ptr<QMenu> menu = app.window()->collection_page()->build_list_menu();
    QAction* remove = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == QString("去除重复宝贝"))
        remove = action;
    QVERIFY(remove);
    remove->trigger();
    QVERIFY(QTest::qWaitFor([&] { return app.model()->rowCount() == 1; }, 5000));

    // A crawl's page with an offer already listed: the status bar says so.
    app.state().append_log(std::string("  ") + std::string(kDuplicatesSkipped) + "3 个\r\n");
    auto* status = test::child<QStatusBar>(app.window(), "状态条1");
    QVERIFY(QTest::qWaitFor([&] { return status->currentMessage().contains("已跳过：3"); }, 5000));
  }
};

// Supplies main(), which creates the application object and runs the private slots as tests. The
// .moc include is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WorkspaceWindowTest)
#include "workspace_window_test.moc"
