/*
 * Turns a chosen navigation item into banner, description and page, and for the three collection
 * items also into the address label and the address box's mode. The two save path functions work
 * on AppState instead: typed text goes through the same rule as a path from the dialog, once an
 * empty box has been dealt with.
 */
#include "shell/window_model.h"

namespace kestrani {

bool WindowModel::on_navigate(int item) {
  namespace text = window_text;
  switch (item) {
  case 1:
    // The address label and the address box keep the last collection mode; only the collection
    // items change them.
    banner_ = Banner::Start;
    mode_description_.clear();
    page_ = kStartPage;
    return false;
  case 2:
    enter_collection_mode(Banner::Single, text::kSingleModeDescription, text::kSingleAddressLabel,
                          collection_mode::kSingle);
    return false;
  case 3:
    enter_collection_mode(Banner::List, text::kListModeDescription, text::kListAddressLabel,
                          collection_mode::kList);
    return false;
  case 4:
    enter_collection_mode(Banner::Shop, text::kShopModeDescription, text::kShopAddressLabel,
                          collection_mode::kShop);
    return false;
  case 5:
    banner_ = Banner::Settings;
    mode_description_ = text::kSettingsDescription;
    page_ = kSettingsPage;
    return false;
  case 6:
    banner_ = Banner::Help;
    mode_description_.clear();
    page_ = kHelpPage;
    return false;
  case 7:
    return true;
  default:
    return false;
  }
}

void WindowModel::enter_collection_mode(Banner banner, std::string_view description,
                                        std::string_view address_label, std::string_view mode) {
  banner_ = banner;
  mode_description_ = description;
  address_label_ = address_label;
  page_ = kCollectionPage;
  address_box_.enter_mode(mode);
}

bool apply_chosen_save_path(AppState& state, std::string path, MessageSink& messages) {
  // The dot is looked for in the file name only: a dot in a folder name must not
  // keep a bare "shop" from becoming "shop.csv".
  const size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  // "/a.b/shop" is searched from index 5, finds no dot and becomes "/a.b/shop.csv". A path ending
  // in "/" gets the bare name ".csv", which has nothing before its dot and is rejected below.
  if (path.find('.', name_start) == std::string::npos)
    path += ".csv";
  state.choose_save_path(path);
  if (!state.save_base_name().empty())
    return true;
  messages.show_message(window_text::kBadFileName, window_text::kNotice);
  state.set_save_path("");
  return false;
}

bool apply_typed_save_path(AppState& state, std::string typed, MessageSink& messages) {
  // Must come first: an empty path passed on would become ".csv" and raise the message.
  if (typed.empty()) {
    state.set_save_path("");
    return false;
  }
  return apply_chosen_save_path(state, std::move(typed), messages);
}

} // namespace kestrani
