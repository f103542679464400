// The main window's navigation through the real widgets: the bar's click rules,
// the pages, banners and prompts each item sets, the exit item, and the save
// path chosen with "更改" or typed by hand.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "shell/navigation_bar.h"
#include "shell/ui/main_window.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

using namespace kestrani;

namespace {

// The fakes are declared before `started`, and C++ destroys members in reverse order, so the app
// goes first while the folder, message sink, dialog and desktop it was given still exist. Keep
// `started` last when adding a member.
struct Fixture {
  test::TempDir home;
  test::RecordingMessageSink messages;
  // Answers as a cancelled dialog until a test assigns `answer`; it also counts how often it was
  // opened.
  test::FixedListFileDialog dialog{std::nullopt};
  test::RecordingDesktopServices desktop;
  test::StartedApp started;

  Fixture() {
    // The app receives the addresses of the fakes, so a test can change a fake's answer after the
    // start and the next click uses it.
    started = test::start_app({.home_folder = home.path(),
                               .messages = &messages,
                               .file_dialogs = &dialog,
                               .desktop = &desktop,
                               .tray_available = false});
  }
  ui::MainWindow* window() const { return started.window; }
  // Lets one call read a text whether it sits in a label or an edit box. The label is tried first,
  // so a name shared by both kinds would give the label's text.
  QString text_of(const char* name) const {
    if (auto* label = window()->findChild<QLabel*>(name)) // a label, or else an edit box
      return label->text();
    return test::child<QLineEdit>(window(), name)->text();
  }
  // Zero-based, while navigation items count from 1: item 1 gives page 0, items 2 to 4 share page
  // 1, item 5 gives page 2 and item 6 gives page 3.
  int page() const { return test::child<QTabWidget>(window(), "高级选择夹1")->currentIndex(); }
  QLineEdit* address_box() const { return test::child<QLineEdit>(window(), "编辑框1"); }
  // The live state of the running session, not a snapshot: tests read it after a click and also
  // write to it to set up a case.
  AppState& state() const { return started.app->session().state(); }
};

} // namespace

class NavigationWindowTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs the function of the same name without `_data` once for each row. Items 2 to 4
  // open the same page, so the texts and the mode are what tell them apart.
  void itemsSetPageBannerTextAndMode_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("address_label");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("mode");
    QTest::newRow("单个采集") << 2 << 1
                              << "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 "
                                 "可以添加多个"
                              << "宝贝地址："
                              << "请输入宝贝地址"
                              << "单品";
    QTest::newRow("列表采集") << 3 << 1
                              << "【列表模式】 就是仅仅采集某个店铺的一个分类 "
                                 "输入分类的网页地址即可进行采集"
                              << "列表地址："
                              << "请输入列表地址"
                              << "列表";
    QTest::newRow("店铺采集") << 4 << 1
                              << "【店铺模式】 就是采集整个店铺的所有宝贝 "
                                 "只需输入店铺的首页地址即可进行采集"
                              << "店铺地址："
                              << "请输入店铺地址"
                              << "店铺";
    // This item and the help item set no collection mode. The expected mode is empty because each
    // row starts a new app, whose mode is empty until an item from 2 to 4 is chosen.
    QTest::newRow("下载配置") << 5 << 2 << "可以对采集的一些信息进行设置"
                              << "商品地址："
                              << "请输入宝贝地址"
                              << "";
    QTest::newRow("使用帮助") << 6 << 3 << ""
                              << "商品地址："
                              << "请输入宝贝地址"
                              << "";
  }

  void itemsSetPageBannerTextAndMode() {
    QFETCH(int, item);
    QFETCH(int, page);
    QFETCH(QString, description);
    QFETCH(QString, address_label);
    QFETCH(QString, box);
    QFETCH(QString, mode);
    Fixture f;
    QVERIFY(f.started.started);
    QCOMPARE(f.page(), 0);
    QCOMPARE(f.state().collection_mode(), std::string());
    auto* banner = test::child<QLabel>(f.window(), "画板8");
    // Kept as an image to compare with later. It must not be null, or the test for a different
    // banner would pass with a start page that shows no picture at all.
    const QImage start_banner = banner->pixmap().toImage();
    QVERIFY(!start_banner.isNull());

    test::click_navigation_item(f.window(), item);
    QCOMPARE(f.page(), page);
    QCOMPARE(f.text_of("透明标签14"), description);
    QCOMPARE(f.text_of("透明标签1"), address_label);
    QCOMPARE(f.address_box()->text(), box);
    QCOMPARE(QString::fromStdString(f.state().collection_mode()), mode);
    QVERIFY(banner->pixmap().toImage() != start_banner); // every page has its own banner

    // Going back has to undo the page, description and banner, but not the mode: after "单个采集" the
    // mode is still "单品" on the start page.
    test::click_navigation_item(f.window(), 1);
    QCOMPARE(f.page(), 0);
    QCOMPARE(f.text_of("透明标签14"), QString());
    QCOMPARE(banner->pixmap().toImage(), start_banner);
    QCOMPARE(QString::fromStdString(f.state().collection_mode()), mode); // unchanged by 开始页面
  }

  void clicksOutsideItemsAndOnTheSelectedItemDoNothing() {
    Fixture f;
    auto* bar = test::child<QWidget>(f.window(), "透明标签3");
    // Places that must not count as an item: the left edge of item 2 itself, a point two pixels
    // before item 3, the separator, and x = 600. A hit on item 2 would show as page 1.
    for (int x : {NavigationBarModel::item_left(2), NavigationBarModel::item_left(3) - 2,
                  NavigationBarModel::separator_x(), 600}) {
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, 30));
      QCOMPARE(f.page(), 0);
    }
    // "单个采集" twice: the second click calls nothing, so what was typed stays.
    test::click_navigation_item(f.window(), 2);
    f.state().set_collection_mode("列表"); // a second navigation would show the prompt again
    // The press removes the prompt first; otherwise the typed address would be mixed with the
    // prompt text.
    QTest::mouseClick(f.address_box(), Qt::LeftButton);
    QTest::keyClicks(f.address_box(), "http://detail.localhost/offer/1.html");
    test::click_navigation_item(f.window(), 2);
    QCOMPARE(f.address_box()->text(), QString("http://detail.localhost/offer/1.html"));
    // Handling the click again would have set "单品", so the planted "列表" shows that the bar stopped
    // the click before any page code ran.
    QCOMPARE(f.state().collection_mode(), std::string("列表"));
  }

  void promptRulesOfTheAddressBox() {
    Fixture f;
    test::click_navigation_item(f.window(), 3);
    f.address_box()->setFocus();
    QTest::mouseClick(f.address_box(), Qt::LeftButton);
    QCOMPARE(f.address_box()->text(), QString()); // a press on the prompt empties the box
    QTest::keyClicks(f.address_box(), "abc");
    // The mode goes from "列表" to "单品" here. It is the change of mode that discards the typed text,
    // not the click on an item.
    test::click_navigation_item(f.window(), 2); // another mode: its prompt replaces "abc"
    QCOMPARE(f.address_box()->text(), QString("请输入宝贝地址"));
    QTest::mouseClick(f.address_box(), Qt::LeftButton);
    QTest::keyClicks(f.address_box(), "typed");
    // The start page leaves the mode at "单品", so the next click on item 2 finds its own mode
    // already set and keeps "typed".
    test::click_navigation_item(f.window(), 1);
    test::click_navigation_item(f.window(), 2); // the same mode again: the text stays
    QCOMPARE(f.address_box()->text(), QString("typed"));
    // Leaving an empty box shows the mode's prompt again.
    f.address_box()->setFocus();
    // `clear()` is a change by the program, for which Qt emits no `textEdited`. Typing a letter
    // and deleting it empties the box through real key input as well.
    f.address_box()->clear();
    QTest::keyClick(f.address_box(), Qt::Key_A);
    QTest::keyClick(f.address_box(), Qt::Key_Backspace);
    // Moving the focus to the save path box is what makes the address box lose it, and that brings
    // the prompt back. The mode is still "单品", hence the wording for a single item.
    test::child<QLineEdit>(f.window(), "编辑框3")->setFocus();
    QCOMPARE(f.address_box()->text(), QString("请输入宝贝地址"));
  }

  void exitItemAskOnceUntilAnotherItemIsChosen() {
    Fixture f;
    QSignalSpy quit(f.started.app.get(), &ui::DesktopApp::quitRequested);
    // Item 4 first moves the app to page 1 and mode "店铺". From the start page, an exit item that
    // wrongly reset both would go unnoticed.
    test::click_navigation_item(f.window(), 4);
    // Has to be arranged before the click: the click does not return until the question is
    // answered, so a later call would come too late.
    test::click_in_next_modal("按钮2"); // 取 消
    test::click_navigation_item(f.window(), 7);
    QVERIFY(test::modal_was_answered());
    QCOMPARE(f.page(), 1); // the exit item leaves page, banner and mode
    QCOMPARE(f.state().collection_mode(), std::string("店铺"));

    test::click_in_next_modal("按钮2");
    // Still selected: nothing opens. A window would have been answered before
    // the click returned, since it runs modally inside the click.
    test::click_navigation_item(f.window(), 7);
    QVERIFY(!test::modal_was_answered());

    // Choosing another item moves the selection off the exit item, so the following click on it
    // counts as new and asks again.
    test::click_navigation_item(f.window(), 1);
    test::click_in_next_modal("按钮2");
    test::click_navigation_item(f.window(), 7);
    QVERIFY(test::modal_was_answered());
    // Both questions were answered with cancel, so the app must not have asked to quit even once.
    QCOMPARE(quit.count(), 0);
  }

  void savePathChosenTypedAndRejected() {
    Fixture f;
    test::click_navigation_item(f.window(), 2);
    auto* box = test::child<QLineEdit>(f.window(), "编辑框3");
    auto* change = test::child<QPushButton>(f.window(), "添加到列表2");
    // The path the program starts with, taken from the state so that the test does not depend on
    // how the default is built.
    const std::string first = f.state().save_path();

    f.dialog.answer = std::nullopt; // cancelled: nothing changes
    QTest::mouseClick(change, Qt::LeftButton);
    // The count shows that the button did open the dialog; without it, a dead button would pass as
    // a cancelled choice.
    QCOMPARE(f.dialog.save_dialogs, 1);
    QCOMPARE(box->text().toStdString(), first);

    f.dialog.answer = f.home.path() + "/out/shop.2014.csv";
    QTest::mouseClick(change, Qt::LeftButton);
    QCOMPARE(box->text().toStdString(), f.home.path() + "/out/shop.2014.csv");
    // The folder keeps its closing slash. The base name ends at the first dot, so "shop.2014.csv"
    // gives "shop" and not "shop.2014".
    QCOMPARE(f.state().save_folder(), f.home.path() + "/out/");
    QCOMPARE(f.state().save_base_name(), std::string("shop"));

    // Typing changes the save path alone.
    box->clear();
    // Each key goes straight into the state without a save button. Folder and base name are split
    // only when the dialog is used, so the base name stays "shop" while the path already ends in
    // "other.csv".
    QTest::keyClicks(box, "/elsewhere/other.csv");
    QCOMPARE(f.state().save_path(), std::string("/elsewhere/other.csv"));
    QCOMPARE(f.state().save_base_name(), std::string("shop"));

    // Nothing stands before the first dot of ".csv", so the base name would be empty. The choice
    // is refused, and the box, the path and the base name are all emptied instead of going back to
    // "/elsewhere/other.csv".
    f.dialog.answer = f.home.path() + "/out/.csv";
    QTest::mouseClick(change, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    QCOMPARE(f.state().save_path(), std::string());
    QCOMPARE(f.state().save_base_name(), std::string());
    // Exactly one message over the whole test: the cancelled dialog, the accepted choice and the
    // typing must have stayed silent. `first` is the text and `second` the title.
    QCOMPARE(f.messages.messages.size(), 1u);
    QCOMPARE(QString::fromStdString(f.messages.messages[0].first),
             QString("请检查文件名是否正确！"));
    QCOMPARE(QString::fromStdString(f.messages.messages[0].second), QString("提示"));
  }

  void contactButtonOpensTheSupportAddress() {
    Fixture f;
    auto* contact = test::child<QAbstractButton>(f.window(), "动画框1");
    QVERIFY(contact);
    QVERIFY(!contact->icon().isNull());
    QTest::mouseClick(contact, Qt::LeftButton);
    QCOMPARE(f.desktop.calls.size(), 1u);
    QCOMPARE(f.desktop.calls[0].first, std::string("open address"));
    // Compared with the session's own endpoints, so the test holds whatever address they carry.
    QCOMPARE(f.desktop.calls[0].second,
             f.started.app->session().endpoints().support_contact_address);
  }

  // The help page names the hosts and the port the program really talks to,
  // explains the item limit, and its table of contents still leads to the
  // sections.
  void helpPageShowsTheEndpointsInUse() {
    test::TempDir home;
    // Started without the fixture because the port has to be known: 23456 must turn up in the
    // example addresses of the help text.
    test::StartedApp started = test::start_app({.home_folder = home.path(),
                                                .endpoints = Endpoints::for_local_market(23456),
                                                .tray_available = false});
    QVERIFY(started.started);
    test::click_navigation_item(started.window, 6);
    auto* help = test::child<QTextBrowser>(started.window, "超文本浏览框2");
    QVERIFY(help->isVisible());
    const QString text = help->toPlainText();
    QVERIFY(text.contains("http://detail.localhost:23456/offer/600000000001.html"));
    QVERIFY(text.contains("http://putong.shop.localhost:23456/"));
    QVERIFY2(!text.contains("18688"), "a port the program does not use");
    // The limit and the first row beyond it belong together: with 1000 items allowed, row 1001 is
    // the first one over. A change of the limit has to reach both sentences.
    QVERIFY(text.contains("每次最多生成 1000 个宝贝"));
    QVERIFY(text.contains("第 1001 行"));
    QVERIFY(text.contains(QString::fromStdString(home.path() + "/logs")));
    QVERIFY(!text.contains("{{"));
    // The page must open at its top; only then does a value above 0 after the jump prove that the
    // anchor was found and scrolled to.
    QCOMPARE(help->verticalScrollBar()->value(), 0);
    help->setSource(QUrl("#split"));
    QVERIFY(help->verticalScrollBar()->value() > 0);
  }
};

// Supplies `main()` with a QApplication, which widgets need. The class is declared in this source
// file, so the moc output is included after it.
QTEST_MAIN(NavigationWindowTest)
#include "navigation_window_test.moc"
