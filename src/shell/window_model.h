#pragma once

#include "collection/address_box.h"
#include "core/app_state.h"
#include "core/message_sink.h"
#include "shell/navigation_bar.h"
#include "shell/window_text.h"

#include <string>

namespace kestrani {

// The banner picture above the pages: the start page's, one per collection
// mode, the settings page's and the help page's.
enum class Banner { Start, Single, List, Shop, Settings, Help };

// Pages of 高级选择夹1.
enum Page : int { kStartPage = 0, kCollectionPage = 1, kSettingsPage = 2, kHelpPage = 3 };

// What the main window shows besides the item list and the log: the navigation
// bar, the banner with its description (透明标签14), the current page, the address
// label (透明标签1) and the address box (编辑框1). The window draws it; the rules
// live here so that they hold without a window. UI thread only.
class WindowModel {
public:
  explicit WindowModel(AppState& state) : state_(state), address_box_(state) {}

  NavigationBarModel& navigation_bar() { return navigation_bar_; }
  const NavigationBarModel& navigation_bar() const { return navigation_bar_; }
  AddressBox& address_box() { return address_box_; }
  const AddressBox& address_box() const { return address_box_; }

  Banner banner() const { return banner_; }
  const std::string& mode_description() const { return mode_description_; }
  const std::string& address_label() const { return address_label_; }
  int page() const { return page_; }

  // A navigation item (1..7) was chosen. Returns true when the exit confirmation
  // window must open (item 7); nothing else changes then. Other numbers do nothing.
  bool on_navigate(int item);

private:
  void enter_collection_mode(Banner banner, std::string_view description,
                             std::string_view address_label, std::string_view mode);

  AppState& state_;
  NavigationBarModel navigation_bar_;
  AddressBox address_box_;
  Banner banner_ = Banner::Start;
  std::string mode_description_;
  std::string address_label_{window_text::kInitialAddressLabel};
  int page_ = kStartPage;
};

// "更改": takes the path chosen in the save dialog as the save path. A file
// name without any "." gets ".csv"; a file name with nothing before its first "."
// shows "请检查文件名是否正确！" and empties the save path (the folder of the
// rejected path is kept). Returns false in that case.
bool apply_chosen_save_path(AppState& state, std::string path, MessageSink& messages);

// A save path typed into 编辑框3, taken when the box is left and before a run
// starts: the rule of "更改" above, so the folder, the base name and with them
// the picture folder follow what was typed (the run creates missing folders).
// An empty box leaves the save path empty, without a message: the run refuses
// it. Returns false when the path was rejected or empty.
bool apply_typed_save_path(AppState& state, std::string typed, MessageSink& messages);

} // namespace kestrani
