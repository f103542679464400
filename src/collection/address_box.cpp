/*
 * Keeps the prompt as ordinary text in text_, so a box still showing one is recognised by
 * comparing its content with the three prompts.
 */
#include "collection/address_box.h"

namespace kestrani {

std::string_view address_prompt(std::string_view mode) {
  if (mode == collection_mode::kSingle)
    return kSingleOfferPrompt;
  if (mode == collection_mode::kList)
    return kCategoryListPrompt;
  if (mode == collection_mode::kShop)
    return kShopPrompt;
  return {};
}

bool is_address_prompt(std::string_view text) {
  return text == kSingleOfferPrompt || text == kCategoryListPrompt || text == kShopPrompt;
}

void AddressBox::on_mouse_press() {
  if (is_address_prompt(text_))
    text_.clear();
  changed_.notify();
}

void AddressBox::on_focus_lost() {
  if (text_.empty())
    text_ = std::string(address_prompt(state_.collection_mode()));
  changed_.notify();
}

void AddressBox::enter_mode(std::string_view mode) {
  // This comparison must come before set_collection_mode; afterwards the modes would match and the
  // old prompt would stay.
  if (state_.collection_mode() != mode)
    text_ = std::string(address_prompt(mode));
  state_.set_collection_mode(mode);
  changed_.notify();
}

} // namespace kestrani
