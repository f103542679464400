/*
 * Checks when the address box swaps its text for a prompt. The box works on the collection mode
 * held in the AppState it is built on, so a mode set through either one is seen by both. A mouse
 * press empties a box that holds exactly a prompt, losing focus fills an empty box with the prompt
 * of the current mode, and entering a different mode replaces the text.
 */
#include "collection/address_box.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(AddressBoxTest, StartsWithTheSingleOfferPromptAndNoMode) {
  AppState state;
  AddressBox box(state);
  EXPECT_EQ(box.text(), "请输入宝贝地址");
  EXPECT_EQ(box.collection_mode(), "");
}

TEST(AddressBoxTest, MousePressEmptiesAnyPromptButKeepsOtherText) {
  struct Case {
    std::string mode;
    std::string text;
    std::string after;
  } cases[] = {
      {"单品", "请输入宝贝地址", ""},
      {"单品", "请输入店铺地址", ""}, // a prompt of another mode goes too
      {"", "请输入列表地址", ""},
      {"店铺", "http://shop.localhost/", "http://shop.localhost/"},
      {"店铺", " 请输入店铺地址", " 请输入店铺地址"}, // only exact prompts
  };
  for (const Case& c : cases) {
    AppState state;
    state.set_collection_mode(c.mode);
    AddressBox box(state);
    box.set_text(c.text);
    box.on_mouse_press();
    EXPECT_EQ(box.text(), c.after) << c.mode << " / " << c.text;
  }
}

TEST(AddressBoxTest, FocusLossFillsAnEmptyBoxWithThePromptOfTheCurrentMode) {
  struct Case {
    std::string mode;
    std::string text;
    std::string after;
  } cases[] = {
      {"单品", "", "请输入宝贝地址"},
      {"列表", "", "请输入列表地址"},
      {"店铺", "", "请输入店铺地址"},
      {"", "", ""},
      {"店铺", " ", " "}, // a blank is not empty
      {"列表", "abc", "abc"},
  };
  for (const Case& c : cases) {
    AppState state;
    state.set_collection_mode(c.mode);
    AddressBox box(state);
    box.set_text(c.text);
    box.on_focus_lost();
    EXPECT_EQ(box.text(), c.after) << c.mode << " / " << c.text;
  }
}

TEST(AddressBoxTest, EnteringAnotherModeShowsItsPromptAndTheSameModeKeepsTheText) {
  AppState state;
  AddressBox box(state);
  state.set_collection_mode("列表");
  box.set_text("abc");
  // Typed text is lost here because the mode changes from 列表 to 单品. The next call names the mode
  // already set, so "typed" survives it.
  box.enter_mode("单品");
  EXPECT_EQ(box.text(), "请输入宝贝地址");
  EXPECT_EQ(state.collection_mode(), "单品");
  box.set_text("typed");
  box.enter_mode("单品");
  EXPECT_EQ(box.text(), "typed");
  box.enter_mode("店铺");
  EXPECT_EQ(box.text(), "请输入店铺地址");
  EXPECT_EQ(box.collection_mode(), "店铺");
}

} // namespace
} // namespace kestrani
