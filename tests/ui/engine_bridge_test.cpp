// The one way from the engine to the widgets: changes made on any thread
// arrive on the window's thread, in order, after the change and never under
// an engine lock; the item list's changes of one event-loop turn reach the
// list model as one insertion, and a deletion of many rows as one change.
#include "support/fakes.h"
#include "support/temp_dir.h"

#include "shell/session.h"
#include "shell/ui/engine_bridge.h"
#include "shell/ui/item_list_model.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace kestrani;

namespace {

struct Fixture {
  test::TempDir home;
  test::RecordingMessageSink messages;
  Session session{home.path(), Endpoints{}, messages};
  ui::EngineBridge bridge{session};
  ui::ItemListModel model{bridge};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

  AppState& state() { return session.state(); }
  static ItemRow row(int i) {
    return {"宝贝 " + std::to_string(i), "1.00",
            "http://detail.localhost/offer/" + std::to_string(i),
            std::to_string(600000000000LL + i)};
  }
  bool model_matches_state() {
    const std::vector<ItemRow> rows = state().rows();
    if (rows.size() != model.rows().size())
      return false;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].offer_id != model.rows()[i].offer_id || rows[i].title != model.rows()[i].title)
        return false;
    return true;
  }
};

} // namespace

class EngineBridgeTest : public QObject {
  Q_OBJECT
private slots:
  // 1000 appends of one turn, made on the window's thread or on a worker that
  // the window waits for, come to the view as one rowsInserted.
  void appendsOfOneTurnAreOneInsertion_data() {
    QTest::addColumn<bool>("from_worker");
    QTest::newRow("window thread") << false;
    QTest::newRow("worker thread") << true;
  }
  void appendsOfOneTurnAreOneInsertion() {
    QFETCH(bool, from_worker);
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    auto append = [&f] {
      for (int i = 0; i < 1000; ++i) {
        const ItemRow r = Fixture::row(i);
        f.state().append_row(r.title, r.price, r.address, r.offer_id);
      }
    };
    if (from_worker)
      std::thread(append).join();
    else
      append();
    QCOMPARE(f.model.rowCount(), 0); // nothing reaches the view before the event loop runs
    QTRY_COMPARE(f.model.rowCount(), 1000);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 999);
    QVERIFY(f.model_matches_state());
  }

  // A worker appending while the window runs: every row arrives, in order,
  // in far fewer insertions than rows.
  void appendsDuringATurnArriveInOrder() {
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    std::thread worker([&f] {
      for (int i = 0; i < 2000; ++i) {
        const ItemRow r = Fixture::row(i);
        f.state().append_row(r.title, r.price, r.address, r.offer_id);
      }
    });
    QTRY_COMPARE_WITH_TIMEOUT(f.model.rowCount(), 2000, 20000);
    worker.join();
    QVERIFY(f.model_matches_state());
    QVERIFY2(inserted.count() < 2000, qPrintable(QString::number(inserted.count())));
  }

  // Deleting many rows, spread or in one stretch, is one change of the model;
  // so is a clearing followed by new rows in the same turn (a replaced list).
  void manyRowDeletionIsOneChange_data() {
    QTest::addColumn<bool>("one_stretch");
    QTest::newRow("spread") << false;
    QTest::newRow("one stretch") << true;
  }
  void manyRowDeletionIsOneChange() {
    QFETCH(bool, one_stretch);
    Fixture f;
    std::vector<ItemRow> rows;
    for (int i = 0; i < 500; ++i)
      rows.push_back(Fixture::row(i));
    f.state().append_rows(rows);
    QTRY_COMPARE(f.model.rowCount(), 500);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    std::vector<size_t> doomed;
    for (size_t i = 0; i < 300; ++i)
      doomed.push_back(one_stretch ? 100 + i : i * 5 / 3);
    f.state().delete_rows(doomed);
    QTRY_COMPARE(f.model.rowCount(), 200);
    QCOMPARE(removed.count() + reset.count(), 1);
    QVERIFY(f.model_matches_state());
  }

  // The run buttons' changes arrive on the window's thread, each of them and
  // in order, after the change has been made (never inside it).
  void runControlsArriveQueuedAndInOrder() {
    Fixture f;
    std::vector<RunControlState> seen;
    bool on_window_thread = true;
    bool asked_back = true;
    QObject::connect(
        &f.bridge, &ui::EngineBridge::runControlsChanged, [&](const RunControlState& state) {
          on_window_thread = on_window_thread && QThread::currentThread() == qApp->thread();
          // Asking back is safe here (no engine lock is held), and
          // the controls already stand where the worker left them.
          asked_back = asked_back && f.session.run_controls().state().start_enabled;
          seen.push_back(state);
        });
    std::thread([&f] {
      f.session.run_controls().set_running();
      f.session.run_controls().set_pause_caption(run_caption::kResume);
      f.session.run_controls().set_idle();
    }).join();
    QVERIFY(seen.empty());
    QTRY_COMPARE(seen.size(), size_t{3});
    QVERIFY(on_window_thread);
    QVERIFY(asked_back);
    QVERIFY(!seen[0].start_enabled && seen[0].stop_enabled);
    QCOMPARE(seen[1].pause_caption, std::string(run_caption::kResume));
    QVERIFY(seen[2].start_enabled && !seen[2].stop_enabled);
    QCOMPARE(f.bridge.run_controls(), seen[2]);
  }

  // Log text of one turn comes as one piece, whole and in order.
  void logOfOneTurnIsOnePiece() {
    Fixture f;
    QStringList pieces;
    QObject::connect(&f.bridge, &ui::EngineBridge::logAppended,
                     [&](const std::string& text) { pieces << QString::fromStdString(text); });
    std::thread([&f] {
      for (int i = 0; i < 100; ++i)
        f.state().append_log("行 " + std::to_string(i) + "\r\n");
    }).join();
    QTRY_COMPARE(pieces.size(), 1);
    QVERIFY(pieces[0].startsWith("行 0\r\n行 1\r\n"));
    QVERIFY(pieces[0].endsWith("行 99\r\n"));
  }

  // A worker logging all the time reaches the widgets at most once a frame:
  // what it logs between two deliveries comes together in the next one.
  void logComesAtMostOnceAFrame() {
    Fixture f;
    std::vector<qint64> log_at;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&f.bridge, &ui::EngineBridge::logAppended,
                     [&](const std::string&) { log_at.push_back(clock.nsecsElapsed()); });
    std::atomic<bool> done{false};
    std::atomic<int> lines{0};
    std::thread worker([&] {
      while (!done.load()) {
        f.state().append_log("行\r\n");
        ++lines;
        std::this_thread::yield();
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(log_at.size() >= 8, 10000);
    done = true;
    worker.join();
    QVERIFY(lines.load() > static_cast<int>(log_at.size()));
    // A frame apart at least, less the timer's own rounding.
    for (size_t i = 1; i < log_at.size(); ++i)
      QVERIFY2(log_at[i] - log_at[i - 1] >= (ui::EngineBridge::kDeliveryMs - 2) * 1000000LL,
               qPrintable(QString::number((log_at[i] - log_at[i - 1]) / 1e6)));
  }

  // A change of the run's state does not wait for the frame: it comes at the
  // next turn of the event loop even right after a delivery.
  void theRunStateComesAtTheNextTurn() {
    Fixture f;
    int controls = 0;
    QObject::connect(&f.bridge, &ui::EngineBridge::runControlsChanged,
                     [&](const RunControlState&) { ++controls; });
    f.bridge.deliver(); // the next frame's delivery is 16 ms away
    std::thread([&f] { f.session.run_controls().set_running(); }).join();
    QCoreApplication::processEvents();
    QCOMPARE(controls, 1);
  }
};

QTEST_MAIN(EngineBridgeTest)
#include "engine_bridge_test.moc"
