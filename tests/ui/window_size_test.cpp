// The main window's size: it opens at its designed client area of 697 × 595
// (703 × 625 outside), which is also its smallest size, with the pages as
// designed; it grows and maximises without an upper bound, the list and the
// log taking the extra room and the list showing more rows; the banner strip
// fills the width, and the settings and watch pages' controls follow the page. The
// smaller windows keep their designed places at their fixed sizes.
#include "ui/gui_test_support.h"

#include "support/fakes.h"
#include "support/temp_dir.h"

#include "shell/ui/exit_confirm_window.h"
#include "shell/ui/main_window.h"
#include "shell/ui/report_window.h"
#include "shell/ui/splash_window.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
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

// Where a control stands in its window, and its size.
QRect place_in(QWidget* window, QWidget* control) {
  return {control->mapTo(window, QPoint(0, 0)), control->size()};
}

// The gap between a control's bottom right corner and its window's.
QSize gap_to_corner(QWidget* window, QWidget* control) {
  const QRect at = place_in(window, control);
  return {window->width() - at.right(), window->height() - at.bottom()};
}

// The colours of one column of an image, top to bottom.
QList<QRgb> column_of(const QImage& image, int x) {
  QList<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    colours << image.pixel(x, y);
  return colours;
}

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
    auto* banner = test::child<QLabel>(f.window(), "画板8");
    QCOMPARE(place_in(banner, test::child<QLabel>(banner, "透明标签14")), QRect(160, 10, 528, 24));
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
    // The navigation bar and the banner strip under it span the whole width.
    const int width = f.window()->width();
    QCOMPARE(test::child<QWidget>(f.window(), "透明标签3")->width(), width);
    auto* banner = test::child<QLabel>(f.window(), "画板8");
    QCOMPARE(banner->width(), width);
  }

  // The banner's picture ends before the right edge of a wide window: its
  // last column carries on to the edge, so the strip has no plain tail.
  void theBannerStripFillsTheWidth() {
    Fixture f;
    auto* banner = test::child<QLabel>(f.window(), "画板8");
    f.window()->resize(1400, 700);
    QTRY_COMPARE(banner->width(), 1400);
    const int picture_width = banner->pixmap().width();
    QVERIFY(picture_width > 600 && picture_width < 1400);
    const QImage shown = banner->grab().toImage();
    const QList<QRgb> picture_end = column_of(shown, picture_width - 1);
    QCOMPARE(column_of(shown, picture_width + 100), picture_end);
    QCOMPARE(column_of(shown, shown.width() - 1), picture_end);
  }

  // The settings page's three sheets: at the designed size their controls
  // stand where designed; in a larger window the rules and the note widen,
  // the replacement table grows both ways and the save buttons keep to the
  // bottom right corner.
  void theSettingsPageFollowsTheWindow() {
    Fixture f;
    test::click_navigation_item(f.window(), 5);
    auto* tabs = test::child<QTabWidget>(f.window(), "选择夹2");
    QWidget* first = tabs->widget(0);
    QWidget* rules = tabs->widget(1);
    QWidget* network = tabs->widget(2);
    auto* save = test::child<QPushButton>(first, "按钮4");
    auto* rule_line = test::child<QFrame>(first, "画板2");
    auto* note_box = test::child<QGroupBox>(first, "分组框1");
    auto* note = test::child<QLabel>(first, "透明标签13");
    auto* replacements = test::child<QPlainTextEdit>(rules, "标题替换表");
    auto* rules_save = test::child<QPushButton>(rules, "按钮5");
    auto* network_save = test::child<QPushButton>(network, "保存网络设置");
    const auto settle = [&] {
      for (int sheet : {2, 1, 0}) { // a sheet is laid out when shown
        tabs->setCurrentIndex(sheet);
        tabs->currentWidget()->layout()->activate();
      }
    };
    settle();
    QCOMPARE(place_in(tabs, save), QRect(550, 410, 80, 32));
    QCOMPARE(place_in(tabs, rule_line), QRect(130, 46, 500, 2));
    QCOMPARE(place_in(tabs, test::child<QWidget>(first, "选择框6")), QRect(145, 58, 104, 24));
    QCOMPARE(place_in(tabs, test::child<QWidget>(first, "组合框1")), QRect(292, 98, 184, 20));
    QCOMPARE(place_in(tabs, test::child<QWidget>(first, "选择框8")), QRect(145, 282, 200, 24));
    QCOMPARE(place_in(tabs, note_box), QRect(149, 162, 472, 112));
    QCOMPARE(place_in(tabs, note), QRect(156, 172, 456, 96));
    QCOMPARE(place_in(tabs, replacements), QRect(42, 178, 600, 88));
    QCOMPARE(place_in(tabs, test::child<QWidget>(rules, "描述字数上限")), QRect(510, 332, 100, 24));
    QCOMPARE(place_in(tabs, rules_save), QRect(550, 410, 80, 32));
    QCOMPARE(place_in(tabs, test::child<QWidget>(network, "每秒请求数")), QRect(252, 66, 220, 22));
    QCOMPARE(place_in(tabs, network_save), QRect(550, 410, 80, 32));
    const QSize corner_gap = gap_to_corner(tabs, save);

    f.window()->resize(1200, 900);
    QTRY_COMPARE(f.window()->size(), QSize(1200, 900));
    settle();
    const int wider = tabs->width() - 687;
    const int taller = tabs->height() - 457;
    QVERIFY(wider > 400 && taller > 200);
    QCOMPARE(rule_line->width(), 500 + wider);
    QCOMPARE(note_box->width(), 472 + wider);
    QCOMPARE(note->width(), 456 + wider);
    QCOMPARE(replacements->size(), QSize(600 + wider, 88 + taller));
    for (QPushButton* button : {save, rules_save, network_save})
      QCOMPARE(gap_to_corner(tabs, button), corner_gap);
    // What does not grow stays put.
    QCOMPARE(place_in(tabs, test::child<QWidget>(first, "组合框1")), QRect(292, 98, 184, 20));
  }

  // The supplier watch page: at the designed size its controls stand where
  // designed; in a larger window the table of changes takes the extra room,
  // the summary widens with it and the controls above keep their places.
  void theWatchPageFollowsTheWindow() {
    Fixture f;
    test::click_navigation_item(f.window(), 6);
    auto* page = test::child<QWidget>(f.window(), "货源监控");
    QTRY_VERIFY(page->isVisible());
    page->layout()->activate();
    const std::pair<const char*, QRect> designed[] = {
        {"开始检查", QRect(10, 8, 90, 26)},        {"停止检查", QRect(106, 8, 60, 26)},
        {"检查进度", QRect(174, 11, 200, 20)},     {"变化类型标签", QRect(10, 82, 64, 22)},
        {"变化类型", QRect(74, 81, 100, 24)},      {"生成变化的宝贝", QRect(184, 80, 120, 26)},
        {"定时检查", QRect(330, 82, 50, 22)},      {"检查间隔", QRect(380, 81, 56, 24)},
        {"检查间隔标签", QRect(440, 82, 160, 22)},
    };
    const auto controls_as_designed = [&] {
      for (const auto& [name, place] : designed)
        QCOMPARE(place_in(page, test::child<QWidget>(page, name)), place);
    };
    controls_as_designed();
    auto* summary = test::child<QLabel>(page, "检查摘要");
    auto* table = test::child<QWidget>(page, "变化列表");
    QCOMPARE(place_in(page, summary), QRect(10, 40, 680, 36));
    QCOMPARE(place_in(page, table), QRect(10, 112, 680, 320));
    const QSize corner_gap = gap_to_corner(page, table);

    f.window()->resize(1200, 900);
    QTRY_COMPARE(f.window()->size(), QSize(1200, 900));
    page->layout()->activate();
    const int wider = page->width() - 697;
    const int taller = page->height() - 466;
    QVERIFY(wider > 400 && taller > 200);
    QCOMPARE(place_in(page, table), QRect(10, 112, 680 + wider, 320 + taller));
    QCOMPARE(gap_to_corner(page, table), corner_gap);
    QCOMPARE(place_in(page, summary), QRect(10, 40, 680 + wider, 36));
    controls_as_designed();
  }

  // The exit window, the report window and the splash at their fixed sizes:
  // captions, buttons, their places and the order of the tab key.
  void theSmallWindowsAsDesigned() {
    ui::ExitConfirmWindow exit_window;
    exit_window.show();
    QCOMPARE(exit_window.windowTitle(), QString("退出程序？"));
    QCOMPARE(exit_window.size(), QSize(273, 163));
    QVERIFY(exit_window.isModal());
    QCOMPARE(test::child<QLabel>(&exit_window, "标签1")->text(), QString("你是否确定退出程序！"));
    QCOMPARE(place_in(&exit_window, test::child<QLabel>(&exit_window, "标签1")),
             QRect(68, 20, 168, 40));
    QCOMPARE(place_in(&exit_window, test::child<QToolButton>(&exit_window, "图形按钮1")),
             QRect(16, 27, 40, 40));
    auto* confirm = test::child<QPushButton>(&exit_window, "按钮1");
    auto* cancel = test::child<QPushButton>(&exit_window, "按钮2");
    QCOMPARE(confirm->text(), QString("确 定"));
    QCOMPARE(cancel->text(), QString("取 消"));
    QCOMPARE(place_in(&exit_window, confirm), QRect(88, 89, 72, 26));
    QCOMPARE(place_in(&exit_window, cancel), QRect(168, 90, 72, 26));
    QVERIFY(cancel->isDefault());
    QCOMPARE(confirm->nextInFocusChain(), cancel);

    for (const bool failed : {true, false}) {
      const ReportPlaces places{.package_path = "/out/shop.csv",
                                .save_path = "/out/shop.csv",
                                .picture_folder = "/out/shop",
                                .failed_list_path = failed ? "/out/failed.txt" : ""};
      ui::ReportWindow report(RunReport{3, failed ? 2 : 3, failed ? 1 : 0}, places, {});
      report.show();
      QCOMPARE(report.windowTitle(), QString("复制完成！"));
      QCOMPARE(report.size(), QSize(kReportWidth, kReportHeight));
      QCOMPARE(test::child<QLabel>(&report, "透明标签1")->text(), QString("复制已经完成："));
      QCOMPARE(test::child<QLabel>(&report, "图片文件夹标签")->text(), QString("图片文件夹："));
      QCOMPARE(place_in(&report, test::child<QLabel>(&report, "透明标签3")),
               QRect(40, 80, 168, 24));
      QCOMPARE(place_in(&report, test::child<QWidget>(&report, "数据包路径")),
               QRect(8, 126, 364, 20));
      QCOMPARE(place_in(&report, test::child<QWidget>(&report, "图片文件夹路径")),
               QRect(8, 162, 364, 20));
      auto* open = test::child<QPushButton>(&report, "打开文件夹");
      auto* check = test::child<QPushButton>(&report, "检查按钮");
      QCOMPARE(open->text(), QString("打开文件夹"));
      QCOMPARE(check->text(), QString("检查数据包"));
      QCOMPARE(place_in(&report, open), QRect(8, 186, 110, 22));
      QCOMPARE(place_in(&report, check), QRect(264, 186, 108, 22));
      QCOMPARE(open->nextInFocusChain(), check);
      auto* retry = report.findChild<QPushButton*>("重试失败的宝贝");
      QCOMPARE(retry != nullptr, failed);
      if (retry) {
        QCOMPARE(retry->text(), QString("重试失败的宝贝"));
        QCOMPARE(place_in(&report, retry), QRect(126, 186, 130, 22));
        QCOMPARE(check->nextInFocusChain(), retry);
      }
    }

    ui::SplashWindow splash;
    splash.show();
    QCOMPARE(splash.size(), QSize(460, 334));
    QCOMPARE(place_in(&splash, test::child<QLabel>(&splash, "图片框1")), QRect(0, 0, 460, 280));
    QVERIFY(!test::child<QLabel>(&splash, "图片框1")->pixmap().isNull());
    QCOMPARE(place_in(&splash, test::child<QLabel>(&splash, "透明标签1")), QRect(17, 284, 320, 16));
    auto* bar = test::child<QProgressBar>(&splash, "进度条1");
    QCOMPARE(place_in(&splash, bar), QRect(17, 304, 427, 24));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
  }
};

QTEST_MAIN(WindowSizeTest)
#include "window_size_test.moc"
