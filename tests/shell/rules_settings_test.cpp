/*
 * Follows the listing rules between the form on the settings page, the [RULES] section of the
 * options file and the rules in force. Loading fills both the rules and the form and tells the
 * observer. Saving reads the form first, and only if all of it is valid does it write the file and
 * tell the observer; otherwise one message says why and nothing changes. The fixture records both
 * the messages and the rules the observer was given.
 */
#include "shell/settings_page.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/ini_file.h"
#include "shell/home_folder.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrani {
namespace {

class RulesSettingsTest : public ::testing::Test {
protected:
  std::string options() const { return options_file_path(dir_.path()); }
  void write_options(const std::string& utf8) {
    std::filesystem::create_directories(dir_.path() + "/options");
    ASSERT_TRUE(write_file_atomically(options(), utf8_to_gbk(utf8)));
  }
  // An unreadable file gives "<missing>", which cannot be mistaken for an empty one when texts are
  // compared.
  std::string options_text() const {
    Bytes bytes;
    if (!read_file(options(), bytes))
      return "<missing>";
    return gbk_to_utf8(bytes);
  }

  test::TempDir dir_;
  // Has to stay above page_: members are built in the order they are declared, and the page is
  // built from this state. It is also destroyed after the page.
  AppState state_;
  SettingsPage page_{state_};
  test::RecordingMessageSink messages_;
  std::vector<ListingRules> applied_;
};

TEST_F(RulesSettingsTest, NoRulesSectionGivesTheListingAssistantsLimits) {
  // Set before loading, because the load's own call is what is counted here. The next test sets it
  // after loading, so that only the save is counted.
  page_.set_rules_observer([this](const ListingRules& r) { applied_.push_back(r); });
  load_download_settings(page_, options());
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0], ListingRules{});
  const CheckLimits& limits = page_.rules().limits;
  EXPECT_EQ(limits.title_max_gbk_bytes, 60u);
  EXPECT_EQ(limits.price_min_cents, 1);
  // Prices are held in cents, so this is 100,000,000.00.
  EXPECT_EQ(limits.price_max_cents, 10'000'000'000);
  EXPECT_EQ(limits.max_main_pictures, 5);
  EXPECT_EQ(limits.max_picture_bytes, 3 * 1024 * 1024);
  EXPECT_EQ(limits.max_description_chars, 25'000u);
  EXPECT_FALSE(page_.rules().prices.active());
  EXPECT_EQ(page_.rules_form().markup, "0");
  // The form shows the picture limit in KB: 3 * 1024 * 1024 bytes divided by 1024 is 3072.
  EXPECT_EQ(page_.rules_form().max_picture_kb, "3072");
}

TEST_F(RulesSettingsTest, SavedRulesReadBackFromTheFileAsGbk) {
  load_download_settings(page_, options());
  page_.set_rules_observer([this](const ListingRules& r) { applied_.push_back(r); });
  RulesForm& form = page_.rules_form();
  form.markup = "30";
  form.add = "5";
  form.rounding_item = static_cast<int>(PriceRounding::EndsIn9);
  // The form takes one replacement per line, while the file joins them with "|" on a single line.
  // Nothing after the equals sign is allowed and means an empty replacement.
  form.replacements = "厂家直销=\n批发=零售\n";
  form.prefix = "新款";
  form.suffix = "包邮";
  form.price_min = "1";
  form.max_main_pictures = "4";
  form.check_after_run = true;
  ASSERT_TRUE(save_download_settings(page_, options(), messages_));
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0].prices.markup_hundredths, 3000);
  // 12.34 plus 30 percent is 16.042, and 5 more makes 21.042. Rounding to a price that ends in 9
  // then gives 21.90.
  EXPECT_EQ(apply_price_rules("12.34", applied_[0].prices), "21.90");

  const std::string text = options_text();
  EXPECT_NE(
      text.find("[RULES]\r\nMarkup=30\r\nAdd=5\r\nRound=.9\r\n"
                "TitleReplace=厂家直销=|批发=零售\r\nTitlePrefix=新款\r\nTitleSuffix=包邮\r\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("CheckAfterRun=真"), std::string::npos);

  // A second page with a state of its own has seen nothing of the first one's form, so whatever it
  // holds must have come from the file.
  AppState other_state;
  SettingsPage other(other_state);
  load_download_settings(other, options());
  EXPECT_EQ(other.rules(), applied_[0]);
  EXPECT_EQ(other.rules_form(), rules_form(applied_[0]));
  // The form's "1" is a whole unit of money, kept as 100 cents.
  EXPECT_EQ(other.rules().limits.price_min_cents, 100);
  EXPECT_EQ(other.rules().limits.max_main_pictures, 4);
  EXPECT_TRUE(other.rules().check_after_run);
}

TEST_F(RulesSettingsTest, BadRulesAreRefusedAndNothingIsWritten) {
  write_options("[DL_PIC]\r\nfall=2\r\n");
  load_download_settings(page_, options());
  // The file already has a section of its own, so comparing the whole text shows that a refused
  // save neither adds [RULES] nor touches what was there.
  const std::string before = options_text();
  struct Case {
    const char* what;
    std::function<void(RulesForm&)> change;
  } cases[] = {
      {"markup", [](RulesForm& f) { f.markup = "30%"; }},
      {"amount", [](RulesForm& f) { f.add = "-1"; }},
      {"table", [](RulesForm& f) { f.replacements = "no equals sign"; }},
      {"title limit", [](RulesForm& f) { f.title_max_bytes = "0"; }},
      {"price range", [](RulesForm& f) { f.price_max = "0.001"; }},
      {"pictures", [](RulesForm& f) { f.max_main_pictures = "many"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.messages.clear();
    // Starts again from a valid form, so that the bad value of the case before does not cause this
    // refusal as well.
    page_.rules_form() = rules_form(ListingRules{});
    c.change(page_.rules_form());
    EXPECT_FALSE(save_download_settings(page_, options(), messages_));
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].first.rfind("上架规则有误，未保存：", 0), 0u);
    EXPECT_EQ(options_text(), before);
    EXPECT_EQ(page_.rules(), ListingRules{});
  }
}

TEST_F(RulesSettingsTest, UnreadableValuesInTheFileKeepTheirDefaults) {
  write_options("[RULES]\r\nMarkup=abc\r\nRound=.8\r\nPriceMax=x\r\nMaxMainPictures=-2\r\n"
                "TitleMaxBytes=40\r\nTitleReplace=a=b|=c|d\r\n");
  load_download_settings(page_, options());
  ListingRules expected;
  expected.titles.max_gbk_bytes = 40;
  // The one key TitleMaxBytes sets two fields, the length that titles are shaped to and the limit
  // they are checked against.
  expected.limits.title_max_gbk_bytes = 40;
  // Of "a=b|=c|d" only the first entry is kept: "=c" names nothing to look for and "d" has no
  // equals sign. Bad entries are dropped one by one and do not spoil the good one.
  expected.titles.replacements = {{"a", "b"}};
  EXPECT_EQ(page_.rules(), expected);
}

} // namespace
} // namespace kestrani
