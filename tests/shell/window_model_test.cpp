/*
 * Tests the logic of the main window without opening one: the navigation bar, the page shown for
 * each item, the save path rules and the run status line. A click passes through two models. The
 * bar turns a position into an item number, or 0 when there is nothing to do, and the window model
 * then changes the page, the banner and, for the collection items, the mode in the application
 * state. The save path functions update that state too, and report a bad name through a message
 * sink.
 */
#include "shell/window_model.h"

#include "shell/run_status.h"

#include "shell/window_text.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

namespace text = window_text;

// A click on the bar at x, as the window delivers it: the bar's rule picks the
// item, then the item is navigated to. True when the exit window must open.
bool click_bar(WindowModel& model, int x) {
  const int item = model.navigation_bar().mouse_release(x);
  // A release over a gap or on the selected item gives 0, and the model is then not called at all.
  // The result is true only for the exit item.
  return item != 0 && model.on_navigate(item);
}

// Items are 65 wide and start every 70 pixels from 5, so item n begins at 5 + 70 * (n - 1) and
// item 7 at 425. The gap between two items is 5 wide. Item 5 ends at 350 and item 6 starts at 355,
// which leaves the separator at 352 in between.
TEST(NavigationBarGeometry, ItemsSeparatorAndTheStrictlyInsideRule) {
  EXPECT_EQ(NavigationBarModel::item_left(1), 5);
  EXPECT_EQ(NavigationBarModel::item_left(2), 75);
  EXPECT_EQ(NavigationBarModel::item_left(7), 425);
  EXPECT_EQ(NavigationBarModel::separator_x(), 352);

  const struct {
    int x;
    int item;
  } cases[] = {
      {5, 0},                                 // the left edge itself is outside
      {6, 1},   {69, 1},  {70, 0},            // the right edge (5 + 65) is outside
      {72, 0},                                // the gap
      {76, 2},  {349, 5}, {350, 0}, {352, 0}, // the separator stands in the gap
      {426, 7}, {489, 7}, {490, 0}, {-3, 0},  {736, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NavigationBarModel::item_at_x(c.x), c.item) << "x = " << c.x;
}

// Follows one pointer through the bar's three kinds of state: hovered, pressed and selected. 0
// stands for no item in the first two, while the selection starts at item 1 and changes only by a
// release on another item.
TEST(NavigationBarMouse, HoverPressAndReleaseLooks) {
  NavigationBarModel bar;
  EXPECT_EQ(bar.selected(), 1);
  bar.mouse_move(80, 30);
  EXPECT_EQ(bar.hovered(), 2);
  bar.mouse_press();
  EXPECT_EQ(bar.pressed(), 2);
  // The release takes its own position and returns the item to navigate to. It also ends the
  // pressed look.
  EXPECT_EQ(bar.mouse_release(80), 2);
  EXPECT_EQ(bar.selected(), 2);
  EXPECT_EQ(bar.pressed(), 0);
  // The item that is already selected navigates nowhere, but stays selected.
  EXPECT_EQ(bar.mouse_release(80), 0);
  EXPECT_EQ(bar.selected(), 2);
  // A release over a gap changes nothing.
  EXPECT_EQ(bar.mouse_release(72), 0);
  EXPECT_EQ(bar.selected(), 2);
  // The position across is still that of item 2, so only the height takes the pointer off it.
  bar.mouse_move(80, 62); // below the items
  EXPECT_EQ(bar.hovered(), 0);
  bar.mouse_move(430, 10);
  bar.mouse_leave();
  EXPECT_EQ(bar.hovered(), 0);
  EXPECT_EQ(bar.pressed(), 0);
}

TEST(WindowModel, StartsOnTheStartPageWithoutAMode) {
  AppState state;
  WindowModel model(state);
  EXPECT_EQ(model.page(), kStartPage);
  EXPECT_EQ(model.banner(), Banner::Start);
  EXPECT_EQ(model.mode_description(), "");
  EXPECT_EQ(model.address_label(), text::kInitialAddressLabel);
  EXPECT_EQ(state.collection_mode(), "");
  EXPECT_EQ(model.navigation_bar().selected(), 1);
}

// Takes each item from the same starting point, so what an item leaves alone can be told from what
// it sets.
TEST(WindowModel, EachItemSetsBannerDescriptionPageAndMode) {
  const struct {
    int item;
    Banner banner;
    std::string_view description;
    int page;
    std::string_view mode;
    std::string_view address_label;
    std::string_view box;
  } cases[] = {
      {2, Banner::Single, text::kSingleModeDescription, kCollectionPage, "单品", "宝贝地址：",
       "请输入宝贝地址"},
      {3, Banner::List, text::kListModeDescription, kCollectionPage, "列表", "列表地址：",
       "请输入列表地址"},
      {4, Banner::Shop, text::kShopModeDescription, kCollectionPage, "店铺", "店铺地址：",
       "请输入店铺地址"},
      {5, Banner::Settings, "可以对采集的一些信息进行设置", kSettingsPage, "", "商品地址：",
       "请输入宝贝地址"},
      {6, Banner::Help, "", kHelpPage, "", "商品地址：", "请输入宝贝地址"},
      {1, Banner::Start, "", kStartPage, "", "商品地址：", "请输入宝贝地址"},
  };
  for (const auto& c : cases) {
    AppState state;
    WindowModel model(state);
    // Item 3 leaves its own address label behind, and item 6 then moves to a page without a mode.
    // The label that remains is what the else branch below looks for.
    model.on_navigate(3); // start from another page and mode
    model.on_navigate(6);
    // Clearing the mode makes each collection item a change of mode, including item 3, which was
    // visited above. Without a change the prompt would not be put into the box.
    state.set_collection_mode("");
    EXPECT_FALSE(model.on_navigate(c.item)) << c.item;
    EXPECT_EQ(model.banner(), c.banner) << c.item;
    EXPECT_EQ(model.mode_description(), c.description) << c.item;
    EXPECT_EQ(model.page(), c.page) << c.item;
    if (c.page == kCollectionPage) {
      EXPECT_EQ(state.collection_mode(), c.mode) << c.item;
      EXPECT_EQ(model.address_label(), c.address_label) << c.item;
      EXPECT_EQ(model.address_box().text(), c.box) << c.item;
    } else {
      // Pages without a mode leave the mode, the label and the box alone.
      EXPECT_EQ(state.collection_mode(), "") << c.item;
      EXPECT_EQ(model.address_label(), "列表地址：") << c.item;
    }
  }
}

// The exit item returns true and changes nothing else, so a user who cancels is still on the same
// page with the same mode. Numbers outside 1 to 7 are ignored.
TEST(WindowModel, ExitItemOnlyAsksForTheExitWindow) {
  AppState state;
  WindowModel model(state);
  model.on_navigate(4);
  EXPECT_TRUE(model.on_navigate(7));
  EXPECT_EQ(model.page(), kCollectionPage);
  EXPECT_EQ(model.banner(), Banner::Shop);
  EXPECT_EQ(state.collection_mode(), "店铺");
  for (int other : {0, 8, -1}) {
    EXPECT_FALSE(model.on_navigate(other));
    EXPECT_EQ(model.page(), kCollectionPage);
  }
}

TEST(WindowModel, PromptIsReplacedOnlyWhenTheModeChanges) {
  AppState state;
  WindowModel model(state);
  model.on_navigate(3);
  model.address_box().set_text("abc");
  model.on_navigate(2); // another mode: the prompt replaces "abc"
  EXPECT_EQ(model.address_box().text(), "请输入宝贝地址");
  EXPECT_EQ(state.collection_mode(), "单品");
  model.address_box().set_text("http://detail.localhost/offer/1.html");
  // The start page has no mode and leaves 单品 in the state. Coming back to item 2 is therefore no
  // change, and the typed address survives the detour.
  model.on_navigate(1);
  model.on_navigate(2); // the same mode again: what was typed stays
  EXPECT_EQ(model.address_box().text(), "http://detail.localhost/offer/1.html");
}

// The mode is changed behind the model's back between the clicks. If the second click reached
// on_navigate, it would see a different mode and overwrite "typed" with the prompt.
TEST(WindowModel, ClickingTheSelectedItemTwiceCallsNothing) {
  AppState state;
  WindowModel model(state);
  const int x = NavigationBarModel::item_left(2) + 30;
  EXPECT_FALSE(click_bar(model, x));
  model.address_box().set_text("typed");
  state.set_collection_mode("列表"); // a second navigation would replace the text
  click_bar(model, x);
  EXPECT_EQ(model.address_box().text(), "typed");
  EXPECT_EQ(state.collection_mode(), "列表");
}

// The bar selects item 7 like any other, so after a cancelled exit a second click on it gives 0.
// Choosing item 1 moves the selection away, and the exit item works again.
TEST(WindowModel, ExitItemStaysSelectedUntilAnotherItemIsChosen) {
  AppState state;
  WindowModel model(state);
  const int exit_x = NavigationBarModel::item_left(7) + 30;
  EXPECT_TRUE(click_bar(model, exit_x));
  EXPECT_FALSE(click_bar(model, exit_x)); // cancelled, clicked again: nothing
  click_bar(model, NavigationBarModel::item_left(1) + 30);
  EXPECT_TRUE(click_bar(model, exit_x));
}

// Only the part after the last slash is searched for a dot. Without one, ".csv" is added; with
// one, the path is kept as chosen. The base name ends at the first dot, so "shop.2014.csv" gives
// "shop". An empty base name is refused: the path stays empty, but the folder is already set.
TEST(ChosenSavePath, DotRuleSplitAndRejection) {
  const struct {
    std::string chosen;
    bool accepted;
    std::string path;
    std::string folder;
    std::string base;
  } cases[] = {
      {"/out/shop.2014.csv", true, "/out/shop.2014.csv", "/out/", "shop"},
      {"/out/shop", true, "/out/shop.csv", "/out/", "shop"},
      {"/a.b/tool/shop", true, "/a.b/tool/shop.csv", "/a.b/tool/", "shop"}, // folder dots
      {"/a.b/tool/ruvA1398494405.csv", true, "/a.b/tool/ruvA1398494405.csv", "/a.b/tool/",
       "ruvA1398494405"},
      {"/out/.csv", false, "", "/out/", ""},
  };
  for (const auto& c : cases) {
    AppState state;
    test::RecordingMessageSink messages;
    EXPECT_EQ(apply_chosen_save_path(state, c.chosen, messages), c.accepted) << c.chosen;
    EXPECT_EQ(state.save_path(), c.path) << c.chosen;
    EXPECT_EQ(state.save_folder(), c.folder) << c.chosen;
    EXPECT_EQ(state.save_base_name(), c.base) << c.chosen;
    if (c.accepted) {
      EXPECT_TRUE(messages.messages.empty());
    } else {
      ASSERT_EQ(messages.messages.size(), 1u);
      EXPECT_EQ(messages.messages[0].first, "请检查文件名是否正确！");
      EXPECT_EQ(messages.messages[0].second, "提示");
    }
  }
}

// A typed path follows the same rule as a chosen one, except that an empty box is refused without
// a message and leaves the folder and base name alone. That is why the last row still has the old
// picture folder.
TEST(TypedSavePath, TakenByTheRuleOfTheDialogSoThePictureFolderFollows) {
  const struct {
    std::string typed;
    bool accepted;
    std::string path;
    std::string picture_folder;
    size_t messages;
  } cases[] = {
      {"/new/place/shop", true, "/new/place/shop.csv", "/new/place/shop", 0},
      {"/new/place/shop.csv", true, "/new/place/shop.csv", "/new/place/shop", 0},
      {"/new/place/.csv", false, "", "/new/place/", 1},
      {"", false, "", "/home/me/out/old", 0}, // an empty box: the run refuses it, silently here
  };
  for (const auto& c : cases) {
    AppState state;
    state.choose_save_path("/home/me/out/old.csv");
    // Typing changes only the path, so at this point the picture folder still belongs to old.csv.
    // Applying the path has to bring the two together again.
    state.set_save_path(c.typed); // what typing did meanwhile
    test::RecordingMessageSink messages;
    EXPECT_EQ(apply_typed_save_path(state, c.typed, messages), c.accepted) << c.typed;
    EXPECT_EQ(state.save_path(), c.path) << c.typed;
    EXPECT_EQ(state.picture_folder(), c.picture_folder) << c.typed;
    EXPECT_EQ(messages.messages.size(), c.messages) << c.typed;
  }
}

// The numbers are done, total and elapsed seconds. 12 offers in 5.0 seconds make 2.4 per second,
// and the 28 left need about 11.7 seconds, shown as 0:12. With nothing done there is no rate and
// no estimate. A stopped or finished run shows its rate but no time left.
TEST(RunStatusText, PhasesRateAndTimeLeft) {
  using Phase = RunStatus::Phase;
  const struct {
    RunStatus status;
    std::string text;
  } cases[] = {
      {{Phase::Running, 0, 40, 3.0}, "已完成 0/40 个宝贝"},
      {{Phase::Running, 12, 40, 5.0}, "已完成 12/40 个宝贝  2.4 个/秒  剩余 0:12"},
      {{Phase::Paused, 12, 40, 5.0}, "已暂停  已完成 12/40 个宝贝  2.4 个/秒  剩余 0:12"},
      {{Phase::Stopped, 25, 60, 14.7}, "已停止  已完成 25/60 个宝贝  1.7 个/秒"},
      {{Phase::Stopped, 0, 60, 2.0}, "已停止  已完成 0/60 个宝贝"},
      {{Phase::Finished, 40, 40, 16.0}, "已完成 40/40 个宝贝  2.5 个/秒"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run_status_text(c.status), c.text);
}

} // namespace
} // namespace kestrani
