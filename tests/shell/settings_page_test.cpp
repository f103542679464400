/*
 * Tests how the download settings travel between the options file, the settings page and the
 * application state. Loading fills the page and the state from the file. Saving writes the page's
 * choices back into the file and tells the user the result through a message sink. The two sides
 * differ in timing: check boxes reach the state at once, while the failure mode and the package
 * type wait for a save. Most tests write an options file, load it and then look at the page, the
 * state or the file text. The last test checks the wording of the note shown on the page.
 */
#include "shell/settings_page.h"
#include "shell/window_text.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/ini_file.h"
#include "shell/home_folder.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace kestrani {
namespace {

// A home folder with an OptionsFile written from UTF-8 text (stored as GBK).
class SettingsPageTest : public ::testing::Test {
protected:
  std::string options() const { return options_file_path(dir_.path()); }
  // The folder made here has to be the one options() points into, or the write would find no place
  // for the file. A failed ASSERT_TRUE leaves only this helper, not the calling test.
  void write_options(const std::string& utf8) {
    std::filesystem::create_directories(dir_.path() + "/options");
    ASSERT_TRUE(write_file_atomically(options(), utf8_to_gbk(utf8)));
  }
  std::string options_text() const {
    Bytes bytes;
    // The marker stands in for a file that cannot be read, so a comparison with expected text
    // fails with a readable message instead of matching an empty file.
    if (!read_file(options(), bytes))
      return "<missing>";
    return gbk_to_utf8(bytes);
  }

  test::TempDir dir_;
  AppState state_;
  // The page is built on state_ and writes through to it, so state_ must stay declared before
  // page_. Members are constructed in this order and destroyed in reverse.
  SettingsPage page_{state_};
  test::RecordingMessageSink messages_;
};

// Pins the values used when there is nothing to read: both check boxes off, failure item 2,
// package type 5.
TEST_F(SettingsPageTest, NoOptionsFileGivesTheDefaults) {
  int told = 0;
  bool loaded_when_told = false;
  const int id = page_.subscribe([&] {
    ++told;
    // The page is sampled inside the callback, so a notification sent before the values were set
    // would leave this flag false even if the page is right afterwards.
    loaded_when_told = page_.taobao_package_checked() && page_.failure_item() == 2;
  });
  load_download_settings(page_, options());
  EXPECT_EQ(told, 1); // whoever shows the page hears of the load once, after it
  EXPECT_TRUE(loaded_when_told);
  page_.unsubscribe(id);
  EXPECT_FALSE(page_.download_checked());
  EXPECT_FALSE(page_.taobao_only_checked());
  EXPECT_FALSE(page_.taobao_only_enabled());
  EXPECT_EQ(page_.failure_item(), 2);
  EXPECT_EQ(page_.failure_text(), "重新下载 仍失败删除");
  // The mode is the combo box index plus one, so default item 2 gives mode 3. The state has it
  // after the load, without a save.
  EXPECT_EQ(state_.desc_picture_failure_mode(), 3);
  EXPECT_FALSE(page_.business_package_checked());
  EXPECT_TRUE(page_.taobao_package_checked());
  EXPECT_EQ(state_.package_type(), 5);
  EXPECT_FALSE(std::filesystem::exists(options())); // loading writes nothing
}

struct CheckBoxCase {
  const char* download;
  const char* taobao_only;
  bool download_checked;
  bool taobao_only_checked;
  bool taobao_only_enabled;
};

// Only 真 ticks a box. Other spellings of true, such as 1, true or a doubled 真真, load as unticked,
// with no error.
TEST_F(SettingsPageTest, CheckBoxesTakeOnlyTheExactCheckedText) {
  const CheckBoxCase cases[] = {
      {"真", "真", true, true, true},
      {"假", "真", false, true, false},  // checked but disabled
      {" 真 ", "假", true, false, true}, // blanks around a value are dropped
      {"1", "true", false, false, false},
      {"", "", false, false, false},
      {"真真", "TRUE", false, false, false},
  };
  for (const CheckBoxCase& c : cases) {
    SCOPED_TRACE(std::string(c.download) + " / " + c.taobao_only);
    write_options(std::string("[DL_PIC]\r\ndownload=") + c.download +
                  "\r\ntaobao_only=" + c.taobao_only + "\r\n");
    // A new state and page for each row, so a tick left by one row cannot hide a failure in the
    // next.
    AppState state;
    SettingsPage page(state);
    load_download_settings(page, options());
    EXPECT_EQ(page.download_checked(), c.download_checked);
    EXPECT_EQ(state.download_desc_pictures(), c.download_checked);
    EXPECT_EQ(page.taobao_only_checked(), c.taobao_only_checked);
    EXPECT_EQ(state.taobao_space_only(), c.taobao_only_checked);
    // Whether the second box is enabled depends on the first one alone. In the row 假 / 真 it is
    // ticked, and the state has it set, yet the user cannot change it.
    EXPECT_EQ(page.taobao_only_enabled(), c.taobao_only_enabled);
  }
}

// The file's number, the combo box index and the mode are tied together: fall=2 is item 1 and mode
// 2.
struct FailureCase {
  const char* fall;
  int item; // -1: no selection
  int mode; // 0: left as it was at startup
};

// The value is matched as text, not as a number, so 03 is unknown although 3 is known. An empty
// value counts as absent and gives the default, item 2 and mode 3. An unknown value selects
// nothing on a fresh page.
TEST_F(SettingsPageTest, FailureModeFromFall) {
  const FailureCase cases[] = {
      {"1", 0, 1},  {"2", 1, 2},   {"3", 2, 3},         {"", 2, 3},
      {"7", -1, 0}, {"03", -1, 0}, {"保持不变", -1, 0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.fall);
    write_options(std::string("[DL_PIC]\r\nfall=") + c.fall + "\r\n");
    AppState state;
    SettingsPage page(state);
    load_download_settings(page, options());
    EXPECT_EQ(page.failure_item(), c.item);
    EXPECT_EQ(page.failure_text().empty(), c.item < 0);
    EXPECT_EQ(state.desc_picture_failure_mode(), c.mode);
  }
}

// A cap is accepted from 1 to 10000. Zero, negative numbers, trailing letters, a number too large
// for the range and an empty value all give 64 instead of being clamped to the nearest limit.
TEST_F(SettingsPageTest, PicturesPerOfferFromMaxPicturesAndMaxDescPictures) {
  const std::pair<const char*, int> cases[] = {
      {"", 64},  {"1", 1},   {"200", 200}, {"10000", 10000},     {"10001", 64},
      {"0", 64}, {"-5", 64}, {"12x", 64},  {"999999999999", 64},
  };
  for (const auto& [text, count] : cases) {
    SCOPED_TRACE(text);
    // Each key on its own: the other cap keeps the default.
    write_options(std::string("[DL_PIC]\r\nmax_pictures=") + text + "\r\n");
    AppState state;
    // Both caps start at 7, a value no row expects, so reading 64 later proves that the load wrote
    // the default and did not just leave the old value.
    state.set_pictures_per_offer(7);
    state.set_desc_pictures_per_offer(7);
    SettingsPage page(state);
    load_download_settings(page, options());
    EXPECT_EQ(state.pictures_per_offer(), count);
    EXPECT_EQ(state.desc_pictures_per_offer(), 64);

    // This replaces the whole file, so max_pictures is now absent and its cap must return to 64.
    // With the text 200 the first load gives 200 and 64, the second 64 and 200.
    write_options(std::string("[DL_PIC]\r\nmax_desc_pictures=") + text + "\r\n");
    load_download_settings(page, options());
    EXPECT_EQ(state.pictures_per_offer(), 64);
    EXPECT_EQ(state.desc_pictures_per_offer(), count);
  }
}

// An unknown value changes neither the page nor the state, so a second load on the same page keeps
// item 0 and mode 1. A missing or empty value would have set the default instead.
TEST_F(SettingsPageTest, UnknownFallKeepsWhatAnEarlierLoadChose) {
  write_options("[DL_PIC]\r\nfall=1\r\n");
  load_download_settings(page_, options());
  write_options("[DL_PIC]\r\nfall=x\r\n");
  load_download_settings(page_, options());
  EXPECT_EQ(page_.failure_item(), 0);
  EXPECT_EQ(state_.desc_picture_failure_mode(), 1);
}

// Everything but the exact text 4 falls back to type 5, and one of the two package choices is
// always ticked.
TEST_F(SettingsPageTest, PackageTypeFourOnlyForTheExactText) {
  const std::pair<const char*, int> cases[] = {{"4", 4}, {"5", 5}, {"", 5}, {"44", 5}, {"four", 5}};
  for (const auto& [value, type] : cases) {
    SCOPED_TRACE(value);
    write_options(std::string("[SAVE]\r\ntype=") + value + "\r\n");
    AppState state;
    SettingsPage page(state);
    load_download_settings(page, options());
    EXPECT_EQ(state.package_type(), type);
    EXPECT_EQ(page.business_package_checked(), type == 4);
    EXPECT_EQ(page.taobao_package_checked(), type == 5);
  }
}

TEST_F(SettingsPageTest, SaveFromScratchWritesTheFourKeysInOrderAsGbk) {
  load_download_settings(page_, options());
  page_.set_download_checked(true);
  ASSERT_TRUE(save_download_settings(page_, options(), messages_));
  Bytes bytes;
  ASSERT_TRUE(read_file(options(), bytes));
  // Compared as raw bytes, so the encoding, the CRLF line ends and the order of keys are all
  // fixed. The untouched combo box is written as fall=3, its default item 2 plus one.
  EXPECT_EQ(bytes, utf8_to_gbk("[DL_PIC]\r\ndownload=真\r\ntaobao_only=假\r\nfall=3\r\n"
                               "[SAVE]\r\ntype=5\r\n"));
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_EQ(messages_.messages[0].first, "已经保存！");
  EXPECT_EQ(messages_.messages[0].second, "提示");
}

// Checks the different timing of the controls: the combo box and the package choice stay on the
// page until the save, while a check box goes straight to the state.
TEST_F(SettingsPageTest, ChoicesTakeEffectOnlyAtSave) {
  write_options("[DL_PIC]\r\ndownload=假\r\nfall=3\r\n[SAVE]\r\ntype=5\r\n");
  load_download_settings(page_, options());
  page_.select_failure_item(1);
  page_.choose_package_type(4);
  EXPECT_EQ(state_.desc_picture_failure_mode(), 3);
  EXPECT_EQ(state_.package_type(), 5);

  // A check box is live at once, but the file keeps the old value until a
  // save; 选择框7 follows 选择框6 at once.
  page_.set_download_checked(true);
  EXPECT_TRUE(state_.download_desc_pictures());
  EXPECT_TRUE(page_.taobao_only_enabled());
  EXPECT_EQ(read_profile_value(options(), "DL_PIC", "download"), "假");
  page_.set_download_checked(false);
  EXPECT_FALSE(page_.taobao_only_enabled());
  // Ticked again so that the save has a real change to write: the file still holds 假 for this key.
  page_.set_download_checked(true);

  ASSERT_TRUE(save_download_settings(page_, options(), messages_));
  EXPECT_EQ(state_.desc_picture_failure_mode(), 2);
  EXPECT_EQ(state_.package_type(), 4);
  EXPECT_EQ(read_profile_value(options(), "DL_PIC", "fall"), "2");
  EXPECT_EQ(read_profile_value(options(), "SAVE", "type"), "4");
  EXPECT_EQ(read_profile_value(options(), "DL_PIC", "download"), "真");
}

// The save works in order: check boxes, failure mode, package type. An empty combo box ends it
// after the first step, so the two ticks are in the file, fall=7 stays untouched and no [SAVE]
// section appears.
TEST_F(SettingsPageTest, EmptyComboAfterUnknownFallStopsAfterTheCheckBoxes) {
  write_options("[DL_PIC]\r\ndownload=假\r\ntaobao_only=假\r\nfall=7\r\n");
  load_download_settings(page_, options());
  page_.set_download_checked(true);
  page_.set_taobao_only_checked(true);
  page_.choose_package_type(4);
  EXPECT_FALSE(save_download_settings(page_, options(), messages_));
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_EQ(messages_.messages[0].first, "请设置图片下载失败处理方式");
  EXPECT_EQ(messages_.messages[0].second, "信息：");
  EXPECT_EQ(options_text(), "[DL_PIC]\r\ndownload=真\r\ntaobao_only=真\r\nfall=7\r\n");
  EXPECT_EQ(state_.desc_picture_failure_mode(), 0);
  EXPECT_EQ(state_.package_type(), 5); // type neither written nor changed in memory
}

// Text in the combo box that matches no item does not stop the save as an empty box does. The
// failure mode is skipped, so the file and the state keep 1, and the save goes on to the package
// type.
TEST_F(SettingsPageTest, TypedComboTextThatIsNoItemWritesNoFall) {
  write_options("[DL_PIC]\r\nfall=1\r\n");
  load_download_settings(page_, options());
  page_.set_failure_text("总是删除");
  EXPECT_EQ(page_.failure_item(), -1);
  ASSERT_TRUE(save_download_settings(page_, options(), messages_));
  EXPECT_EQ(read_profile_value(options(), "DL_PIC", "fall"), "1");
  EXPECT_EQ(state_.desc_picture_failure_mode(), 1);
  EXPECT_EQ(read_profile_value(options(), "SAVE", "type"), "5");

  page_.set_failure_text("删除图片"); // typing an item's exact text selects it
  EXPECT_EQ(page_.failure_item(), 1);
}

// Saving edits the file in place. A known key keeps its line, missing keys go to the end of their
// section, a missing section goes to the end of the file, and comments and foreign keys survive.
TEST_F(SettingsPageTest, SaveKeepsTheRestOfTheFile) {
  write_options("; kept\r\n[DL_PIC]\r\nfall=2\r\nextra=甲\r\n[OTHER]\r\nk=v\r\n");
  load_download_settings(page_, options());
  ASSERT_TRUE(save_download_settings(page_, options(), messages_));
  EXPECT_EQ(options_text(), "; kept\r\n[DL_PIC]\r\nfall=2\r\nextra=甲\r\ndownload=假\r\n"
                            "taobao_only=假\r\n[OTHER]\r\nk=v\r\n[SAVE]\r\ntype=5\r\n");
}

// None of the folders below the temporary directory exist yet, so the save has to make every level
// of the path, not only the last one.
TEST_F(SettingsPageTest, SaveCreatesTheOptionsFolder) {
  const std::string path = dir_.file("fresh/home/options/options.ini");
  load_download_settings(page_, path);
  ASSERT_TRUE(save_download_settings(page_, path, messages_));
  EXPECT_EQ(read_profile_value(path, "SAVE", "type"), "5");
}

TEST_F(SettingsPageTest, AFailedWriteShowsAnErrorInsteadOfSaved) {
  // The options folder cannot be made: a plain file stands where it should be.
  ASSERT_TRUE(write_file_atomically(dir_.file("options"), "not a folder"));
  load_download_settings(page_, options());
  // Choices different from the defaults, so the state checks below show that they were applied
  // although the write failed.
  page_.select_failure_item(0);
  page_.choose_package_type(4);
  EXPECT_FALSE(save_download_settings(page_, options(), messages_));
  ASSERT_EQ(messages_.messages.size(), 1u);
  // The sentence and the file, then the system's reason.
  EXPECT_EQ(messages_.messages[0].first,
            "配置保存失败，无法写入配置文件：" + options() + "\r\n" + std::strerror(ENOTDIR));
  EXPECT_EQ(messages_.messages[0].second, "提示");
  // The page's choices are in force for this session all the same.
  EXPECT_EQ(state_.desc_picture_failure_mode(), 1);
  EXPECT_EQ(state_.package_type(), 4);

  // The stop at an empty combo box reports the failed write too.
  messages_.messages.clear();
  // Clearing the combo box makes the save stop early. The prompt for the missing choice comes
  // first and the write error second, so neither hides the other.
  page_.select_failure_item(-1);
  EXPECT_FALSE(save_download_settings(page_, options(), messages_));
  ASSERT_EQ(messages_.messages.size(), 2u);
  EXPECT_EQ(messages_.messages[0].first, "请设置图片下载失败处理方式");
  EXPECT_EQ(messages_.messages[1].second, "提示");
}

TEST_F(SettingsPageTest, AnUnreadableFileIsNotOverwritten) {
  // A folder in the file's place cannot be read as a file; the save must not
  // replace it with a fresh file that forgets its content.
  std::filesystem::create_directories(options());
  load_download_settings(page_, options());
  // The load left a default choice in the combo box, so the refusal comes from the file and not
  // from an empty selection. The single message confirms it.
  EXPECT_FALSE(save_download_settings(page_, options(), messages_));
  EXPECT_TRUE(std::filesystem::is_directory(options()));
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_NE(messages_.messages[0].first.find("配置保存失败"), std::string::npos);
}

// The note on the settings page reads as sentences: the runs of blanks that
// wrapped its lines in a fixed-width box are gone, the two points stay on
// lines of their own.
TEST(SettingsNote, ReadsAsSentences) {
  // A run of two or more blanks is removed entirely, not shrunk to one, because the text it split
  // continues without a space. So "b   c" becomes "bc", while the single blank in "a b" and the
  // line breaks stay.
  const std::string note = note_as_sentences(window_text::kSettingsNote);
  EXPECT_EQ(note.find("  "), std::string::npos) << note;
  for (const char* joined : {"暂不支持本地图片", "邮费设置后才能上传", "和淘宝不同引起"})
    EXPECT_NE(note.find(joined), std::string::npos) << joined;
  EXPECT_NE(note.find("本地图片！\r\n2、生成的淘宝助理数据包"), std::string::npos) << note;
  EXPECT_TRUE(note.starts_with("说明： 1、生成商机助理数据包时")) << note;
  // A single blank between words, and text without runs, stay as they are.
  EXPECT_EQ(note_as_sentences("a b   c\r\n   d"), "a bc\r\nd");
  EXPECT_EQ(note_as_sentences(""), "");
}

} // namespace
} // namespace kestrani
