#include "shell/settings_page.h"

#include "core/ini_file.h"
#include "generation/listing_rules.h"
#include "shell/network_settings.h"

#include <algorithm>

#include <filesystem>
#include <functional>

namespace kestrani {
namespace {

constexpr std::string_view kPictureSection = "DL_PIC";
constexpr std::string_view kSaveSection = "SAVE";

std::string_view checked_value(bool on) {
  return on ? settings_text::kChecked : settings_text::kUnchecked;
}

// Creates the options folder when needed, then applies change to the file.
bool write_settings(const std::string& path, const std::function<void(IniFile&)>& change,
                    std::string& error) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = ec.message();
      return false;
    }
  }
  return update_ini_file(path, change, &error);
}

// The sentence and the file first, then the system's reason.
void show_save_error(MessageSink& messages, const std::string& path, const std::string& error) {
  std::string text = std::string(settings_text::kSaveFailed) + path;
  if (!error.empty())
    text.append("\r\n").append(error);
  messages.show_message(text, "提示");
}

// A cap on pictures per offer as options.ini holds it: a whole number from 1
// to 10000; anything else (or nothing) is the default.
int picture_cap(const std::string& text) {
  const std::optional<int> count = bounded_number(text, 10000);
  return count && *count >= 1 ? *count : kDefaultPicturesPerOffer;
}

} // namespace

std::string note_as_sentences(std::string_view note) {
  std::string out;
  out.reserve(note.size());
  size_t i = 0;
  while (i < note.size()) {
    if (note[i] != ' ') {
      out += note[i++];
      continue;
    }
    size_t end = i;
    while (end < note.size() && note[end] == ' ')
      ++end;
    const bool line_start = out.empty() || out.back() == '\n';
    if (end - i == 1 && !line_start)
      out += ' ';
    i = end;
  }
  return out;
}

void SettingsPage::select_failure_item(int item) {
  if (item < 0 || item >= static_cast<int>(settings_text::kFailureItems.size())) {
    failure_item_ = -1;
    failure_text_.clear();
    return;
  }
  failure_item_ = item;
  failure_text_ = std::string(settings_text::kFailureItems[static_cast<size_t>(item)]);
}

void SettingsPage::set_failure_text(std::string text) {
  failure_item_ = -1;
  for (size_t i = 0; i < settings_text::kFailureItems.size(); ++i) {
    if (text == settings_text::kFailureItems[i])
      failure_item_ = static_cast<int>(i);
  }
  failure_text_ = std::move(text);
}

void load_download_settings(SettingsPage& page, const std::string& options_path) {
  const IniFile ini = IniFile::load(options_path);
  AppState& state = page.state();

  page.set_download_checked(ini.value(kPictureSection, "download") == settings_text::kChecked);
  page.set_taobao_only_checked(ini.value(kPictureSection, "taobao_only") ==
                               settings_text::kChecked);
  page.set_taobao_only_enabled(page.download_checked());

  const std::string fall = ini.value(kPictureSection, "fall");
  if (fall.empty()) {
    page.select_failure_item(2);
    state.set_desc_picture_failure_mode(3);
  } else if (fall == "1" || fall == "2" || fall == "3") {
    const int mode = fall[0] - '0';
    page.select_failure_item(mode - 1);
    state.set_desc_picture_failure_mode(mode);
  }
  // Any other value leaves the combo box and the mode as they are.

  // The most main pictures, and description pictures, an offer gets.
  state.set_pictures_per_offer(picture_cap(ini.value(kPictureSection, "max_pictures")));
  state.set_desc_pictures_per_offer(picture_cap(ini.value(kPictureSection, "max_desc_pictures")));

  page.set_skip_generated_checked(ini.value(kSaveSection, "skip_generated") ==
                                  settings_text::kChecked);

  const int type = ini.value(kSaveSection, "type") == "4" ? 4 : 5;
  page.choose_package_type(type);
  state.set_package_type(type);

  ListingRules rules = load_listing_rules(ini);
  page.rules_form() = rules_form(rules);
  page.apply_rules(std::move(rules));
  page.notify_changed();
}

bool save_download_settings(SettingsPage& page, const std::string& options_path,
                            MessageSink& messages) {
  AppState& state = page.state();
  const std::string& text = page.failure_text();
  int mode = 0;
  for (size_t i = 0; i < settings_text::kFailureItems.size(); ++i) {
    if (text == settings_text::kFailureItems[i])
      mode = static_cast<int>(i) + 1;
  }
  const int type = page.business_package_checked() ? 4 : 5;

  std::string error;
  ListingRules rules;
  if (!rules_from_form(page.rules_form(), rules, error)) {
    messages.show_message(std::string(rules_text::kBadRules) + error, "提示");
    return false;
  }
  const bool written = write_settings(
      options_path,
      [&](IniFile& ini) {
        ini.set(kPictureSection, "download", checked_value(page.download_checked()));
        ini.set(kPictureSection, "taobao_only", checked_value(page.taobao_only_checked()));
        // Written once it was ever turned on; a file without it means off.
        if (page.skip_generated_checked() || !ini.value(kSaveSection, "skip_generated").empty())
          ini.set(kSaveSection, "skip_generated", checked_value(page.skip_generated_checked()));
        // Without a failure mode the two check boxes stay written, and the
        // listing rules of their own tab; nothing else changes.
        if (!text.empty()) {
          if (mode != 0)
            ini.set(kPictureSection, "fall", std::to_string(mode));
          ini.set(kSaveSection, "type", std::to_string(type));
        }
        // Rules left at their defaults in a file without them add nothing to it.
        if (rules != ListingRules{} || ini.get(rules_key::kSection, rules_key::kMarkup))
          store_listing_rules(ini, rules);
      },
      error);
  if (written)
    page.apply_rules(rules);

  if (text.empty()) {
    messages.show_message(settings_text::kChooseFailureMode, "信息：");
    if (!written)
      show_save_error(messages, options_path, error);
    return false;
  }
  if (mode != 0)
    state.set_desc_picture_failure_mode(mode);
  state.set_package_type(type);
  if (!written) {
    show_save_error(messages, options_path, error);
    return false;
  }
  messages.show_message(settings_text::kSaved, "提示");
  return true;
}

} // namespace kestrani
