#include "core/app_state.h"
#include "core/observer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrani {
namespace {

TEST(ObserverList, CallsInOrderOfSubscriptionAndForgetsRemovedOnes) {
  ObserverList<std::string, int> list;
  EXPECT_TRUE(list.empty());
  std::vector<std::string> seen;
  const int first =
      list.add([&](const std::string& s, int n) { seen.push_back("1" + s + std::to_string(n)); });
  const int second =
      list.add([&](const std::string& s, int n) { seen.push_back("2" + s + std::to_string(n)); });
  EXPECT_NE(first, second);
  list.notify("a", 7);
  EXPECT_TRUE(list.remove(first));
  EXPECT_FALSE(list.remove(first)); // gone already
  list.notify("b", 8);
  EXPECT_EQ(seen, (std::vector<std::string>{"1a7", "2a7", "2b8"}));
  EXPECT_TRUE(list.remove(second));
  EXPECT_TRUE(list.empty());
}

// AppState offers one unsubscribe for its list and log observers: an id of
// one list must never remove an observer of the other.
TEST(ObserverList, IdsOfDifferentListsNeverMeet) {
  AppState state;
  ObserverList<int> other; // another owner's list
  int list_calls = 0, log_calls = 0, other_calls = 0;
  const int list_id = state.subscribe_list([&](const ItemListChange&) { ++list_calls; });
  const int log_id = state.subscribe_log([&](const std::string&) { ++log_calls; });
  const int other_id = other.add([&](const int&) { ++other_calls; });
  EXPECT_NE(list_id, log_id);
  EXPECT_NE(list_id, other_id);
  state.unsubscribe(log_id);
  state.unsubscribe(other_id); // not one of the state's: nothing happens
  state.append_row("t", "", "", "1");
  state.append_log("x");
  other.notify(1);
  EXPECT_EQ(list_calls, 1);
  EXPECT_EQ(log_calls, 0);
  EXPECT_EQ(other_calls, 1);
  state.unsubscribe(list_id);
  EXPECT_TRUE(other.remove(other_id));
  state.append_row("u", "", "", "2");
  other.notify(2);
  EXPECT_EQ(list_calls, 1);
  EXPECT_EQ(other_calls, 1);
}

} // namespace
} // namespace kestrani
