// The settings page through its widgets: what a settings file shows, what
// "保存配置" writes, and the check boxes taking effect before any save.
#include "ui/gui_test_support.h"

#include "support/fakes.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/home_folder.h"
#include "shell/network_settings.h"
#include "shell/ui/main_window.h"
#include "support/temp_dir.h"
#include "web/host_pacer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

using namespace kestrani;

namespace {

// Starts the app and opens the settings page. The tests compare three places that can differ: the
// widgets, the session state that a run uses, and the file on disk.
struct Fixture {
  test::TempDir home;
  test::RecordingMessageSink messages;
  test::StartedApp started;

  // Starts the program over a settings file holding `options` (none when empty).
  explicit Fixture(const std::string& options = {}) {
    if (!options.empty()) {
      // The home folder is new and empty, so the subfolder has to exist before the file can be
      // written into it.
      std::filesystem::create_directories(home.path() + "/options");
      write_file_atomically(options_file_path(home.path()), utf8_to_gbk(options));
    }
    started = test::start_app(
        {.home_folder = home.path(), .messages = &messages, .tray_available = false});
    test::click_navigation_item(started.window, 5);
  }
  template <typename Widget> Widget* get(const char* name) const {
    return test::child<Widget>(started.window, name);
  }
  AppState& state() const { return started.app->session().state(); }
  std::string file() const {
    Bytes bytes;
    return read_file(options_file_path(home.path()), bytes) ? gbk_to_utf8(bytes) : "<none>";
  }
  // A real click on the first tab's save button. The network tab has a button of its own.
  void save() const { QTest::mouseClick(get<QPushButton>("按钮4"), Qt::LeftButton); }
};

} // namespace

class SettingsWindowTest : public QObject {
  Q_OBJECT

private slots:
  // `combo_item` counts from 0 and `failure_mode` from 1, so mode 3 is item 2. Without a file the
  // defaults are mode 3, package type 5 and both boxes off.
  void whatTheFileShows_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("taobao_only");
    QTest::addColumn<bool>("taobao_only_enabled");
    QTest::addColumn<int>("combo_item");
    QTest::addColumn<int>("failure_mode");
    QTest::addColumn<bool>("business");
    QTest::addColumn<int>("package_type");
    QTest::newRow("no file") << "" << false << false << false << 2 << 3 << false << 5;
    QTest::newRow("both 真") << "[DL_PIC]\ndownload=真\ntaobao_only=真\n"
                             << true << true << true << 2 << 3 << false << 5;
    // The second box keeps the tick from the file but is disabled, because it means something only
    // while the download is on.
    QTest::newRow("假 and 真") << "[DL_PIC]\ndownload=假\ntaobao_only=真\n"
                               << false << true << false << 2 << 3 << false << 5;
    // Only the character 真 switches an option on; the English word counts as off. `fall=1` selects
    // the first item, index 0.
    QTest::newRow("true is not 真") << "[DL_PIC]\ndownload=true\nfall=1\n"
                                    << false << false << false << 0 << 1 << false << 5;
    // An unknown failure mode does not fall back to the default: the list shows no choice (-1) and
    // the state holds 0. Type 4 selects the business button.
    QTest::newRow("fall 7, type 4") << "[DL_PIC]\nfall=7\n[SAVE]\ntype=4\n"
                                    << false << false << false << -1 << 0 << true << 4;
    // An unknown package type is treated differently from an unknown failure mode: 6 becomes the
    // default 5.
    QTest::newRow("type other") << "[SAVE]\ntype=6\n"
                                << false << false << false << 2 << 3 << false << 5;
  }

  void whatTheFileShows() {
    QFETCH(QString, options);
    QFETCH(bool, download);
    QFETCH(bool, taobao_only);
    QFETCH(bool, taobao_only_enabled);
    QFETCH(int, combo_item);
    QFETCH(int, failure_mode);
    QFETCH(bool, business);
    QFETCH(int, package_type);
    Fixture f(options.toStdString());
    QVERIFY(f.started.started);
    QCOMPARE(f.get<QCheckBox>("选择框6")->isChecked(), download);
    QCOMPARE(f.get<QCheckBox>("选择框7")->isChecked(), taobao_only);
    QCOMPARE(f.get<QCheckBox>("选择框7")->isEnabled(), taobao_only_enabled);
    QCOMPARE(f.get<QComboBox>("组合框1")->currentIndex(), combo_item);
    QCOMPARE(f.state().desc_picture_failure_mode(), failure_mode);
    QCOMPARE(f.get<QRadioButton>("单选框1")->isChecked(), business);
    QCOMPARE(f.get<QRadioButton>("单选框2")->isChecked(), !business);
    QCOMPARE(f.state().package_type(), package_type);
  }

  void unknownFailureModeRefusesToSaveItsPart() {
    Fixture f("[DL_PIC]\nfall=7\n");
    // Changes one of the valid settings, so that the file can show which part of the save went
    // through.
    QTest::mouseClick(f.get<QCheckBox>("选择框6"), Qt::LeftButton);
    f.save();
    QCOMPARE(f.messages.messages.size(), 1u);
    QCOMPARE(QString::fromStdString(f.messages.messages[0].first),
             QString("请设置图片下载失败处理方式"));
    QCOMPARE(QString::fromStdString(f.messages.messages[0].second), QString("信息："));
    const std::string written = f.file();
    // The save works in order: both check boxes are written, then the missing failure mode stops
    // it with a message. So `fall` keeps its old 7 and the package type, which comes later, is not
    // written at all.
    QVERIFY2(written.find("download=真") != std::string::npos, written.c_str());
    QVERIFY(written.find("taobao_only=假") != std::string::npos);
    QVERIFY(written.find("fall=7") != std::string::npos); // not rewritten
    QVERIFY(written.find("type=") == std::string::npos);
    QCOMPARE(f.state().desc_picture_failure_mode(), 0);
  }

  void choicesTakeEffectOnlyWhenSaved() {
    Fixture f;
    // Index 1 stands for mode 2, the value expected in the state and as `fall=2` after the save.
    f.get<QComboBox>("组合框1")->setCurrentIndex(1); // 删除图片
    QTest::mouseClick(f.get<QRadioButton>("单选框1"), Qt::LeftButton);
    QVERIFY(f.get<QRadioButton>("单选框1")->isChecked());
    QVERIFY(!f.get<QRadioButton>("单选框2")->isChecked());
    // The widgets have changed, but the state still holds the defaults 3 and 5 and no file exists.
    // A run started now would use the old values.
    QCOMPARE(f.state().desc_picture_failure_mode(), 3);
    QCOMPARE(f.state().package_type(), 5);
    QCOMPARE(f.file(), std::string("<none>"));

    f.save();
    QCOMPARE(f.messages.messages.size(), 1u);
    QCOMPARE(QString::fromStdString(f.messages.messages[0].first), QString("已经保存！"));
    QCOMPARE(QString::fromStdString(f.messages.messages[0].second), QString("提示"));
    QCOMPARE(f.state().desc_picture_failure_mode(), 2);
    QCOMPARE(f.state().package_type(), 4);
    // The complete file, not a search in it: with the rules and the pacing left alone, this save
    // adds no section for them.
    QCOMPARE(
        f.file(),
        std::string("[DL_PIC]\r\ndownload=假\r\ntaobao_only=假\r\nfall=2\r\n[SAVE]\r\ntype=4\r\n"));
  }

  void checkBoxesAreLiveAndTaobaoOnlyFollowsDownloadAtOnce() {
    // Unlike the list and the radio buttons, the two check boxes change the state on the click
    // itself; only the file waits for a save.
    Fixture f("[DL_PIC]\ndownload=假\n");
    auto* download = f.get<QCheckBox>("选择框6");
    auto* taobao_only = f.get<QCheckBox>("选择框7");
    QVERIFY(!taobao_only->isEnabled());
    QTest::mouseClick(download, Qt::LeftButton);
    QVERIFY(f.state().download_desc_pictures()); // the next run downloads, unsaved
    QVERIFY(taobao_only->isEnabled());           // and 选择框7 can be ticked at once
    QTest::mouseClick(taobao_only, Qt::LeftButton);
    QVERIFY(f.state().taobao_space_only());
    // Both boxes now differ from the file, which must still be exactly what the fixture wrote.
    QCOMPARE(f.file(), std::string("[DL_PIC]\ndownload=假\n"));
    // Switching the download off disables the second box without unticking it, so the user's
    // choice is not lost.
    QTest::mouseClick(download, Qt::LeftButton);
    QVERIFY(!f.state().download_desc_pictures());
    QVERIFY(!taobao_only->isEnabled());
    QVERIFY(taobao_only->isChecked()); // kept for when 选择框6 is ticked again
  }

  // The note reads as sentences, without the gaps its wrapping left.
  void noteShowsSentences() {
    Fixture f;
    const QString note = f.get<QLabel>("透明标签13")->text();
    QVERIFY2(!note.contains("  "), qPrintable(note));
    // Each phrase must be found in one piece, so a line break or a gap inside it would fail as
    // well.
    QVERIFY(note.contains("暂不支持本地图片"));
    QVERIFY(note.contains("和淘宝不同引起"));
  }

  void networkTabShowsAndSavesThePacing() {
    // Gives only the waiting time, so one box must show a value from the file while the other
    // shows its default state.
    Fixture f("[NETWORK]\nBlockWaitSeconds=5\n");
    auto* tabs = f.get<QTabWidget>("选择夹2");
    auto* sheet = f.get<QWidget>("网络");
    QCOMPARE(tabs->tabText(tabs->indexOf(sheet)), QString("网络"));
    auto* rate = f.get<QSpinBox>("每秒请求数");
    auto* wait = f.get<QSpinBox>("验证等待秒数");
    // The lowest value of the box is used for "no rate set" and appears as a text beginning with
    // 默认 instead of a number.
    QCOMPARE(rate->value(), rate->minimum()); // no rate in the file: the defaults
    QVERIFY(rate->text().startsWith("默认"));
    QCOMPARE(wait->value(), 5);
    // With no rate set the two pacers differ: 8 for pages and 0 for transfers.
    QCOMPARE(page_pacer().rate(), 8);
    QCOMPARE(transfer_pacer().rate(), 0);

    rate->setValue(4);
    wait->setValue(20);
    QTest::mouseClick(f.get<QPushButton>("保存网络设置"), Qt::LeftButton);
    QVERIFY(f.file().find("MaxRequestsPerSecondPerHost=4") != std::string::npos);
    QVERIFY(f.file().find("BlockWaitSeconds=20") != std::string::npos);
    // A rate set by the user goes to both pacers, replacing the separate defaults 8 and 0. It
    // applies as soon as it is saved, without a restart.
    QCOMPARE(page_pacer().rate(), 4);
    QCOMPARE(transfer_pacer().rate(), 4);
    QVERIFY(!f.messages.messages.empty());
    QCOMPARE(f.messages.messages.back().first, std::string("已经保存！"));
    // The pacers are reached through free functions and belong to the process, not to the app of
    // this fixture. Without this reset the rate of 4 would still apply after the test ends.
    apply_pacing(NetworkSettings{});
  }
};

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
