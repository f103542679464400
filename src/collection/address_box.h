#pragma once

#include "core/app_state.h"
#include "core/observer_list.h"

#include <string>
#include <string_view>

namespace kestrani {

inline constexpr std::string_view kSingleOfferPrompt = "请输入宝贝地址";
inline constexpr std::string_view kCategoryListPrompt = "请输入列表地址";
inline constexpr std::string_view kShopPrompt = "请输入店铺地址";

// The prompt of a collection mode; "" when no mode (or an unknown one) is set.
std::string_view address_prompt(std::string_view mode);
// Whether text is exactly one of the three prompts, whatever the mode.
bool is_address_prompt(std::string_view text);

// The state of the address box 编辑框1: its text and the rules that put a
// prompt into it and take it out again. The collection mode is read from the
// shared state. Used on the UI thread only. Every change is told to its
// observers (the box in the window shows it).
class AddressBox {
public:
  explicit AddressBox(AppState& state) : state_(state) {}

  const std::string& text() const { return text_; }
  // The user typing or pasting.
  void set_text(std::string text) {
    text_ = std::move(text);
    changed_.notify();
  }

  // A left button press in the box: a prompt gives way to an empty box.
  void on_mouse_press();
  // The box loses the focus: an empty box shows the prompt of the current mode.
  void on_focus_lost();
  // The navigation entering a collection mode: when it differs from the
  // current one the box shows the new mode's prompt (what the user typed is
  // kept otherwise); then the mode becomes the collection mode.
  void enter_mode(std::string_view mode);

  std::string collection_mode() const { return state_.collection_mode(); }

  int subscribe(std::function<void()> observer) { return changed_.add(std::move(observer)); }
  void unsubscribe(int id) { changed_.remove(id); }

private:
  AppState& state_;
  std::string text_{kSingleOfferPrompt};
  ObserverList<> changed_;
};

} // namespace kestrani
