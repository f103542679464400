// The page 货源监控 driven through its widgets: its place on the bar and among
// the tabs, the session's watch shown through the engine bridge and ended with
// the program, a check
// a week after the package was made listing what the simulator changed,
// sorted and filtered, a check stopped part way, the changed offers put back
// into the item list as an import does, and the check every N hours.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "shell/ui/engine_bridge.h"
#include "shell/ui/main_window.h"
#include "shell/ui/navigation_bar_widget.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/watch_page.h"
#include "shell/window_text.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <set>

using namespace kestrani;

namespace {

struct App {
  test::RecordingMessageSink messages;
  test::FixedListFileDialog dialog{std::nullopt};
  test::RecordingDesktopServices desktop;
  test::StartedApp started;

  App(const std::string& home, int market_port) {
    ui::DesktopOptions options{.home_folder = home,
                               .endpoints = Endpoints::for_local_market(market_port),
                               .messages = &messages,
                               .file_dialogs = &dialog,
                               .desktop = &desktop,
                               .tray_available = false};
    started = test::start_app(options, test::Config::FromEndpoints);
  }
  ~App() { started.app->session().stop_everything(); }

  ui::MainWindow* window() const { return started.app->window(); }
  Session& session() const { return started.app->session(); }
  AppState& state() const { return session().state(); }
  template <typename W> W* get(const char* name) const { return test::child<W>(window(), name); }
};

// Every generated offer of the simulator (two shops of eight) into a package.
bool generate_all(App& app, const test::MarketProcess& market, const std::string& package) {
  std::vector<ItemRow> rows;
  for (int s = 1; s <= 2; ++s)
    for (int j = 1; j <= 8; ++j) {
      const std::string id = std::to_string(520100000000LL + s * 1000000LL + j);
      rows.push_back({"宝贝" + id, "1.00",
                      market.host_url("detail.localhost") + "/offer/" + id + ".html", id});
    }
  app.state().replace_rows(rows);
  app.state().choose_save_path(package);
  if (!app.session().runner().start_generation())
    return false;
  return app.session().runner().wait_until_ended(std::chrono::seconds(60));
}

// The simulator's two shops of eight, the program started on it, and every
// offer generated into package.
struct Generated {
  test::MarketProcess market;
  test::TempDir home;
  App app;
  bool generated = false;

  Generated(int latency_ms, const std::string& package)
      : market(
            {"--shops", "2", "--offers-per-shop", "8", "--latency-ms", std::to_string(latency_ms)}),
        app(home.path(), market.port()) {
    generated = app.started.started && generate_all(app, market, home.file(package));
  }
};

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The percent of a price label ("价格上涨 12.5%"); -1 for any other label.
double percent_of(const QString& label) {
  if (!label.startsWith("价格"))
    return -1;
  QString number = label.mid(5);
  number.chop(1);
  return number.toDouble();
}

} // namespace

class WatchWindowTest : public QObject {
  Q_OBJECT
private slots:
  void theItemStandsAfterTheSettingsAndOpensItsPage() {
    test::MarketProcess market({"--shops", "2", "--offers-per-shop", "8"});
    test::TempDir home;
    App app(home.path(), market.port());
    QVERIFY(app.started.started);
    QCOMPARE(ui::NavigationBarWidget::item_rect(6), QRect(355, 0, 65, 58));
    QCOMPARE(ui::NavigationBarWidget::item_rect(8), QRect(495, 0, 65, 58));
    auto* banner = app.get<QLabel>("画板8");
    const QImage before = banner->pixmap().toImage();
    test::click_navigation_item(app.window(), 6);
    auto* pages = app.get<QTabWidget>("高级选择夹1");
    QCOMPARE(pages->currentWidget()->objectName(), QString("货源监控"));
    QVERIFY(banner->pixmap().toImage() != before);
    QVERIFY(!banner->pixmap().isNull());
    // One table names the tabs, in the order of the pages.
    QCOMPARE(pages->count(), int(window_text::kPageNames.size()));
    for (int page = 0; page < pages->count(); ++page)
      QCOMPARE(pages->tabText(page), ui::qs(window_text::kPageNames[size_t(page)]));
    QCOMPARE(pages->widget(kWatchPage)->objectName(), QString("货源监控"));
    // Nothing generated yet: once the workspace has been read (off this
    // thread), the check says so and starts nothing.
    QTest::mouseClick(app.get<QPushButton>("开始检查"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !app.messages.messages.empty(); }, 10000));
    QVERIFY(app.messages.messages.back().first.find("还没有生成过宝贝") != std::string::npos);
    QVERIFY(app.get<QLabel>("检查摘要")->text().startsWith("还没有生成过宝贝"));
    QVERIFY(app.get<QPushButton>("开始检查")->isEnabled());
    QVERIFY(!app.get<QPushButton>("停止检查")->isEnabled());
    QVERIFY(!app.get<QPushButton>("生成变化的宝贝")->isEnabled());
    QVERIFY(!app.session().supplier_watch().running());
  }

  // The page shows the session's watch as the bridge delivers it: its
  // progress while it runs, and a check in flight when the program ends
  // (stop_everything) ends, stopped, on the page.
  void theSessionsWatchReachesThePageThroughTheBridgeAndEndsWithTheProgram() {
    Generated g(300, "day0.csv");
    QVERIFY(g.generated);
    App& app = g.app;
    test::click_navigation_item(app.window(), 6);
    auto* start = app.get<QPushButton>("开始检查");
    auto* stop = app.get<QPushButton>("停止检查");
    auto* summary = app.get<QLabel>("检查摘要");
    auto* progress = app.get<QProgressBar>("检查进度");
    QSignalSpy delivered(&app.window()->bridge(), &ui::EngineBridge::supplierWatchChanged);
    QSignalSpy ended(app.window()->watch_page(), &ui::WatchPage::checkEnded);

    QVERIFY(app.window()->watch_page()->start_check());
    QVERIFY(!app.window()->watch_page()->start_check()); // one at a time
    // The progress comes from the bridge: the page has no timer of its own.
    QVERIFY(QTest::qWaitFor([&] { return progress->maximum() == 16; }, 20000));
    QCOMPARE(summary->text(), QString("正在检查 16 个宝贝…"));
    QVERIFY(!start->isEnabled() && stop->isEnabled());
    QVERIFY(!delivered.isEmpty());
    QVERIFY(app.session().supplier_watch().running());

    app.session().stop_everything();
    QVERIFY(!app.session().supplier_watch().running());
    QVERIFY(ended.wait(10000));
    QVERIFY2(summary->text().startsWith("检查已停止"), qPrintable(summary->text()));
    QVERIFY2(summary->text().contains("/16）"), qPrintable(summary->text()));
    QVERIFY(start->isEnabled() && !stop->isEnabled());
    const auto last = delivered.last().at(0).value<SupplierWatchStatus>();
    QVERIFY(last.phase == SupplierWatchStatus::Phase::ended);
    QVERIFY(last.stopped);
    QCOMPARE(int(app.window()->watch_page()->last_outcomes().size()), 16);
  }

  void aWeekLaterTheTableListsWhatChangedSortedFilteredAndBackIntoTheList() {
    Generated g(100, "week.csv");
    QVERIFY(g.generated);
    App& app = g.app;
    const test::MarketProcess& market = g.market;
    int status = 0;
    test::loopback_request(market.port(), "POST", "market.localhost", "/_admin/advance?days=7",
                           &status);
    QCOMPARE(status, 200);
    const std::string changes = test::loopback_request(market.port(), "GET", "market.localhost",
                                                       "/_admin/changes?from=0&to=7", &status);
    const int expected_rows = count_of(changes, "\"offer_id\"");
    QVERIFY(expected_rows > 0);

    test::click_navigation_item(app.window(), 6);
    auto* start = app.get<QPushButton>("开始检查");
    auto* stop = app.get<QPushButton>("停止检查");
    auto* table = app.get<QTableWidget>("变化列表");
    auto* summary = app.get<QLabel>("检查摘要");

    // Stopped at once: every worker is still waiting for its first answer.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled());
    QVERIFY(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled(); }, 20000));
    QVERIFY2(summary->text().startsWith("检查已停止"), qPrintable(summary->text()));
    QVERIFY(!stop->isEnabled());

    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return start->isEnabled(); }, 60000));
    QVERIFY2(summary->text().startsWith("检查了 16 个宝贝"), qPrintable(summary->text()));
    QCOMPARE(table->rowCount(), expected_rows);
    // Price changes first, the largest first.
    double last = 1e9;
    bool prices_over = false;
    for (int r = 0; r < table->rowCount(); ++r) {
      const double percent = percent_of(table->item(r, 2)->text());
      if (percent < 0) {
        prices_over = true;
        continue;
      }
      QVERIFY2(!prices_over, "a price row after the other rows");
      QVERIFY(percent <= last);
      last = percent;
    }
    // Every row's offer and values are the simulator's.
    for (int r = 0; r < table->rowCount(); ++r) {
      const std::string id = table->item(r, 0)->text().toStdString();
      QVERIFY2(changes.find("\"offer_id\":\"" + id + "\"") != std::string::npos, id.c_str());
    }
    // The filter keeps one kind.
    auto* kind = app.get<QComboBox>("变化类型");
    kind->setCurrentIndex(kind->findText("已下架"));
    QCOMPARE(table->rowCount(), count_of(changes, "\"kind\":\"gone\""));
    for (int r = 0; r < table->rowCount(); ++r)
      QCOMPARE(table->item(r, 2)->text(), QString("已下架"));
    kind->setCurrentIndex(0);
    QCOMPARE(table->rowCount(), expected_rows);

    // The changed offers into the list, asked as an import asks.
    std::set<std::string> changed;
    for (const WatchOutcome& o : app.window()->watch_page()->last_outcomes())
      if (o.state == WatchOutcome::State::changed)
        changed.insert(o.target.offer_id);
    QVERIFY(!changed.empty());
    auto* generate = app.get<QPushButton>("生成变化的宝贝");
    QVERIFY(generate->isEnabled());
    app.messages.answers = {"替换"};
    const size_t asked = app.messages.questions.size();
    QTest::mouseClick(generate, Qt::LeftButton);
    QCOMPARE(app.messages.questions.size(), asked + 1);
    std::set<std::string> listed;
    for (const ItemRow& row : app.state().rows())
      listed.insert(row.offer_id);
    QCOMPARE(listed, changed);

    // The check every N hours: off at first; on, its timer runs at N hours, and
    // a timed check that finds changes says so (the tray shows it).
    auto* periodic = app.get<QCheckBox>("定时检查");
    auto* timer = app.get<QTimer>("定时检查计时器");
    QVERIFY(!periodic->isChecked());
    QVERIFY(!timer->isActive());
    app.get<QSpinBox>("检查间隔")->setValue(3);
    QTest::mouseClick(periodic, Qt::LeftButton);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 3 * 3600 * 1000);
    QVERIFY(start->isEnabled()); // turning it on starts no check
    QSignalSpy found(app.window()->watch_page(), &ui::WatchPage::changesFound);
    app.window()->watch_page()->timed_check();
    QVERIFY(found.wait(60000));
    QVERIFY(found.at(0).at(0).toString().startsWith("检查了 16 个宝贝"));
    // A check started by hand says nothing in the tray.
    QSignalSpy ended(app.window()->watch_page(), &ui::WatchPage::checkEnded);
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(ended.wait(60000));
    QCOMPARE(found.count(), 1);
    QTest::mouseClick(periodic, Qt::LeftButton);
    QVERIFY(!timer->isActive());
  }
};

QTEST_MAIN(WatchWindowTest)
#include "watch_window_test.moc"
