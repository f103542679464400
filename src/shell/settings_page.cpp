#include "shell/settings_page.h"

#include "core/ini_file.h"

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
      error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  return update_ini_file(path, change, &error);
}

void show_save_error(MessageSink& messages, const std::string& path) {
  messages.show_message(std::string(settings_text::kSaveFailed) + path, "提示");
}

} // namespace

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

  // The most main pictures an offer gets: a whole number from 1 to 10000;
  // anything else (or nothing) is the default.
  const std::string cap = ini.value(kPictureSection, "max_pictures");
  int pictures = 0;
  const bool digits =
      !cap.empty() && cap.size() <= 5 &&
      std::all_of(cap.begin(), cap.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits)
    pictures = std::stoi(cap);
  state.set_pictures_per_offer(pictures >= 1 && pictures <= 10000 ? pictures
                                                                  : kDefaultPicturesPerOffer);

  const int type = ini.value(kSaveSection, "type") == "4" ? 4 : 5;
  page.choose_package_type(type);
  state.set_package_type(type);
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
  const bool written = write_settings(
      options_path,
      [&](IniFile& ini) {
        ini.set(kPictureSection, "download", checked_value(page.download_checked()));
        ini.set(kPictureSection, "taobao_only", checked_value(page.taobao_only_checked()));
        // Without a failure mode the two check boxes stay written; nothing else changes.
        if (text.empty())
          return;
        if (mode != 0)
          ini.set(kPictureSection, "fall", std::to_string(mode));
        ini.set(kSaveSection, "type", std::to_string(type));
      },
      error);

  if (text.empty()) {
    messages.show_message(settings_text::kChooseFailureMode, "信息：");
    if (!written)
      show_save_error(messages, options_path);
    return false;
  }
  if (mode != 0)
    state.set_desc_picture_failure_mode(mode);
  state.set_package_type(type);
  if (!written) {
    show_save_error(messages, options_path);
    return false;
  }
  messages.show_message(settings_text::kSaved, "提示");
  return true;
}

} // namespace kestrani
