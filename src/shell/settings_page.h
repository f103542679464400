#pragma once

#include "core/app_state.h"
#include "core/message_sink.h"
#include "shell/rules_form.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace kestrani {

namespace settings_text {
// Items of the failure-mode combo box, in order (item numbers 0, 1, 2 = modes 1, 2, 3).
inline constexpr std::array<std::string_view, 3> kFailureItems = {"保持不变", "删除图片",
                                                                  "重新下载 仍失败删除"};
inline constexpr std::string_view kChecked = "真";
inline constexpr std::string_view kUnchecked = "假";
inline constexpr std::string_view kChooseFailureMode = "请设置图片下载失败处理方式";
inline constexpr std::string_view kSaved = "已经保存！";
inline constexpr std::string_view kSaveFailed = "配置保存失败，无法写入配置文件：";
} // namespace settings_text

// The settings page of the window model: the two picture check boxes, the
// failure-mode combo box and the two package-type radio buttons.
//
// The check boxes are live: what the user clicks is what the next item of a
// running generation reads, so their state is kept in AppState. The combo box
// and the radio buttons are only what the page shows; they reach AppState
// (failure mode, package type) through a load or a save.
class SettingsPage {
public:
  explicit SettingsPage(AppState& state) : state_(state) {}

  AppState& state() { return state_; }

  // 选择框6 "下载描述图片". 选择框7 is enabled exactly while it is checked.
  bool download_checked() const { return state_.download_desc_pictures(); }
  void set_download_checked(bool on) {
    state_.set_download_desc_pictures(on);
    taobao_only_enabled_ = on;
  }

  // 选择框7 "只下载淘宝空间图片". It follows 选择框6 at once (it only counts
  // while descriptions' pictures are downloaded).
  bool taobao_only_checked() const { return state_.taobao_space_only(); }
  void set_taobao_only_checked(bool on) { state_.set_taobao_space_only(on); }
  bool taobao_only_enabled() const { return taobao_only_enabled_; }
  void set_taobao_only_enabled(bool on) { taobao_only_enabled_ = on; }

  // 选择框8 "跳过已生成过的宝贝": rows whose offer went into a package before are
  // left out of a run. Takes effect at once, like the picture check boxes.
  bool skip_generated_checked() const { return state_.skip_generated(); }
  void set_skip_generated_checked(bool on) { state_.set_skip_generated(on); }

  // 组合框1: the selected item (-1 for none) and the text the box shows.
  int failure_item() const { return failure_item_; }
  const std::string& failure_text() const { return failure_text_; }
  // Selects an item (0..2); any other number clears the selection and the text.
  void select_failure_item(int item);
  // The text as typed; it selects the item it names, if any.
  void set_failure_text(std::string text);

  // 单选框1 (type 4, the business-assistant package) and 单选框2 (type 5).
  // Choosing one unchecks the other; any number but 4 chooses 单选框2.
  bool business_package_checked() const { return package_choice_ == 4; }
  bool taobao_package_checked() const { return package_choice_ == 5; }
  void choose_package_type(int type) { package_choice_ = type == 4 ? 4 : 5; }

  // The "上架规则" tab: what its boxes hold, and the rules in force (those of
  // the last load or save; runs take these).
  RulesForm& rules_form() { return rules_form_; }
  const ListingRules& rules() const { return rules_; }
  // Called with the rules in force after every load and successful save.
  void set_rules_observer(std::function<void(const ListingRules&)> observer) {
    rules_observer_ = std::move(observer);
  }
  void apply_rules(ListingRules rules) {
    rules_ = std::move(rules);
    if (rules_observer_)
      rules_observer_(rules_);
  }

private:
  AppState& state_;
  bool taobao_only_enabled_ = true;
  int failure_item_ = -1;
  std::string failure_text_;
  int package_choice_ = 0; // neither radio button checked before the first load
  RulesForm rules_form_ = kestrani::rules_form(ListingRules{});
  ListingRules rules_;
  std::function<void(const ListingRules&)> rules_observer_;
};

// The settings page's note with the runs of blanks that wrapped its lines in
// a fixed-width box dropped (also at the start of a line), so that it reads
// as sentences in a box of any width; line breaks and single blanks stay.
std::string note_as_sentences(std::string_view note);

// Reads the OptionsFile at options_path into the page and the in-memory
// settings, the listing rules of [RULES] included. A missing file, section or key gives the
// defaults; nothing is shown.
void load_download_settings(SettingsPage& page, const std::string& options_path);

// The "保存配置" button: writes the page to the OptionsFile (creating its folder
// when needed) and updates the in-memory settings. Messages go to messages.
// The listing rules go to [RULES]; rules that do not read (a letter in the
// markup) are refused with a message before anything is written.
// Returns true when "已经保存！" was shown; false when the failure mode was not
// chosen or the file could not be written (then an error message names the file,
// and the in-memory settings still follow the page).
bool save_download_settings(SettingsPage& page, const std::string& options_path,
                            MessageSink& messages);

} // namespace kestrani
