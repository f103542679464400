// The main window's size: it opens at its designed client area of 697 × 595
// (703 × 625 outside), which is also its smallest size, with the pages as
// designed; it grows and maximises without an upper bound, the list and the
// log taking the extra room and the list showing more rows.
#include "ui/gui_test_support.h"

#include "support/fakes.h"
#include "support/temp_dir.h"

#include "shell/ui/main_window.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

using namespace kestrani;

namespace {

struct Fixture : test::WindowFixture {
  Fixture() {
    test::click_navigation_item(started.window, 2); // the collection page
    for (int i = 0; i < 200; ++i)
      state().append_row("宝贝 " + std::to_string(i), "1.00", "http://a/" + std::to_string(i),
                         std::to_string(600000000000LL + i));
  }
  QTreeView* list() const { return test::child<QTreeView>(window(), "超级列表框1"); }
  QWidget* log() const { return test::child<QWidget>(window(), "选择夹1"); }
  // Rows of the list wholly or partly in view.
  int rows_in_view() const {
    QTreeView* view = list();
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    const QModelIndex bottom = view->indexAt(QPoint(1, view->viewport()->height() - 1));
    return top.isValid() && bottom.isValid() ? bottom.row() - top.row() + 1 : 0;
  }
  bool rows_shown() const {
    return QTest::qWaitFor([&] { return list()->model()->rowCount() == 200; }, 5000);
  }
};

} // namespace

class WindowSizeTest : public QObject {
  Q_OBJECT
private slots:
  void opensAtTheDesignedSizeWhichIsTheSmallest() {
    Fixture f;
    QVERIFY(f.started.started);
    QCOMPARE(f.window()->size(), QSize(697, 595));
    QCOMPARE(f.window()->minimumSize(), QSize(697, 595));
    QCOMPARE(f.window()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // The pages as designed at that size.
    QCOMPARE(test::child<QTabWidget>(f.window(), "高级选择夹1")->height(), 466);
    QCOMPARE(f.list()->size(), QSize(589, 248));
    QCOMPARE(f.log()->size(), QSize(688, 136));
    QCOMPARE(f.list()->header()->sectionSize(0), 300);
    f.window()->resize(500, 400); // smaller than designed: held at the smallest size
    QCOMPARE(f.window()->size(), QSize(697, 595));
  }

  // Larger, then maximised: the list and the log grow, the list shows more
  // rows, its title column widest and the last column filling the rest.
  void aLargerWindowShowsMoreRows() {
    Fixture f;
    QVERIFY(f.rows_shown());
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    const int rows_before = f.rows_in_view();
    QVERIFY(rows_before > 5);
    f.window()->resize(1200, 900);
    QTRY_COMPARE(f.window()->size(), QSize(1200, 900));
    QVERIFY2(f.rows_in_view() > rows_before + 5,
             qPrintable(QString("%1 -> %2").arg(rows_before).arg(f.rows_in_view())));
    QVERIFY(f.log()->height() > 136);
    QVERIFY(f.list()->width() > 589 + 400);
    QHeaderView* header = f.list()->header();
    for (int column = 1; column < header->count(); ++column)
      QVERIFY(header->sectionSize(0) > header->sectionSize(column));
    QVERIFY(header->sectionSize(0) > 300);
    QVERIFY(header->stretchLastSection());

    f.window()->resize(697, 595);
    QTRY_COMPARE(f.rows_in_view(), rows_before);
    f.window()->showMaximized();
    QTRY_VERIFY(f.window()->windowState() & Qt::WindowMaximized);
    // The suite runs on a screen of 1600 × 1000 (large_screen.json).
    const QSize screen = f.window()->screen()->availableGeometry().size();
    QCOMPARE(screen, QSize(1600, 1000));
    QTRY_VERIFY(f.window()->frameGeometry().size() == screen);
    QVERIFY2(f.rows_in_view() > rows_before + 10,
             qPrintable(QString("%1 -> %2").arg(rows_before).arg(f.rows_in_view())));
  }
};

QTEST_MAIN(WindowSizeTest)
#include "window_size_test.moc"
