// The watch's workers through a scripted fetch: which answer makes an offer
// changed, gone or not answered, that offers without a record are not asked,
// that a stop leaves the rest not answered, and that a call-limit pause is
// told as it begins and ends.
#include "generation/offer_watch.h"

#include "generation/offer_request.h"
#include "scripted_fetch.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace kestrani {
namespace {

using test::answered;
using test::no_answer;
using test::ScriptedFetch;

// No connection is made to this address, since ScriptedFetch answers. It only has to be the same
// in the settings and in offer_url.
constexpr const char* kGateway = "127.0.0.1:1";
const std::vector<ApiCredential> kRing{{"1111111", "s1"}};

// Gives the exact address, signature included, that a worker builds with the first key. Scripts
// and recorded calls are matched by this text, so another key or gateway would miss them.
std::string offer_url(const std::string& id) {
  return build_offer_request_url(id, kRing[0], kGateway);
}

// With the title "标题" and the price "10.00" this answer equals the snapshot that target() makes;
// the amount on sale is 5 in both.
std::string offer_answer(const std::string& title, const std::string& price) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>" +
         title + "</subject><amountOnSale>5</amountOnSale><retailPrice><amount>" + price +
         "</amount></retailPrice></toReturn></result></Result></Response></Responses></rsp>";
}

// The code element stays 404 whatever the test's HTTP status is, so an outcome that differs
// between these answers comes from error_code or the status, not from this element.
std::string error_answer(const std::string& code) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><error_response><code>404</code><error_code>" +
         code + "</error_code><msg>refused</msg></error_response>";
}

// Without a record the snapshot stays empty, which leaves nothing to compare an answer with; the
// watch then reports no_record and does not ask.
WatchTarget target(const std::string& id, bool with_record = true) {
  WatchTarget t{id, "宝贝" + id, "/p.csv", "http://a/" + id, "", std::nullopt};
  if (with_record) {
    OfferSnapshot s;
    s.title = "标题";
    s.price = "10.00";
    s.amount_on_sale = "5";
    t.snapshot = s;
  }
  return t;
}

class OfferWatchScripted : public ::testing::Test {
protected:
  OfferWatchScripted() { state_.set_credentials(kRing); }

  // Keyed by offer id so that a whole run compares in one expression. Ids must differ within a
  // run, because a repeated one would overwrite the earlier state.
  std::map<std::string, WatchOutcome::State> states(const OfferWatch& watch) const {
    std::map<std::string, WatchOutcome::State> by_id;
    for (const WatchOutcome& o : watch.outcomes())
      by_id[o.target.offer_id] = o.state;
    return by_id;
  }

  AppState state_;
  test::FixedClock clock_;
  ScriptedFetch fetch_;
};

TEST_F(OfferWatchScripted, EachAnswerGivesItsOutcomeAndOnlyNotFoundIsGone) {
  fetch_.script(offer_url("1"), {answered(200, offer_answer("标题", "10.00"))});
  fetch_.script(offer_url("2"), {answered(200, offer_answer("标题", "12.00"))});
  fetch_.script(offer_url("3"), {answered(404, error_answer("OfferNotFound"))});
  // Only the OfferNotFound answer may count as gone. No answer, a refused signature and an
  // unreadable 500 say nothing about the offer, so all three must end as not_answered.
  fetch_.script(offer_url("4"), {no_answer()});
  fetch_.script(offer_url("5"), {answered(401, error_answer("gw.SignatureInvalid"))});
  fetch_.script(offer_url("6"), {answered(500, "<html>500</html>")});
  OfferWatch watch(state_, WatchSettings{kGateway, &fetch_}, clock_);
  ASSERT_TRUE(watch.start({target("1"), target("2"), target("3"), target("4"), target("5"),
                           target("6"), target("7", false)}));
  ASSERT_TRUE(watch.wait_until_ended(std::chrono::seconds(30)));
  EXPECT_FALSE(watch.stopped());
  // The offer without a record counts as done too: six asked and one skipped make 7.
  EXPECT_EQ(watch.done(), 7);
  using S = WatchOutcome::State;
  EXPECT_EQ(states(watch), (std::map<std::string, S>{{"1", S::unchanged},
                                                     {"2", S::changed},
                                                     {"3", S::gone},
                                                     {"4", S::not_answered},
                                                     {"5", S::not_answered},
                                                     {"6", S::not_answered},
                                                     {"7", S::no_record}}));
  // Outcomes stand in the order of the targets given to start, so index 1 is offer 2.
  const WatchOutcome changed = watch.outcomes()[1];
  ASSERT_EQ(changed.changes.size(), 1u);
  // From 10.00 to 12.00 is 2 / 10 = 20 percent of the old price.
  EXPECT_NEAR(changed.changes[0].percent, 20.0, 1e-9);
  // The offer without a record was not asked for.
  const auto calls = fetch_.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "offer " + offer_url("7")), 0);
  // Finding offer 1 shows that the "offer " prefix and address match what is recorded, so the
  // count of 0 for offer 7 is not just a misspelt search.
  EXPECT_GE(std::count(calls.begin(), calls.end(), "offer " + offer_url("1")), 1);
}

TEST_F(OfferWatchScripted, AStopLeavesTheOffersNotJudgedAsNotAnswered) {
  for (const char* id : {"1", "2", "3", "4", "5", "6", "7"})
    fetch_.script(offer_url(id), {answered(200, offer_answer("标题", "10.00"))});
  // With 1 as the third setting the offers are taken one after another, so holding offer 1 keeps
  // the watch inside its first request until release.
  fetch_.hold(offer_url("1"));
  OfferWatch watch(state_, WatchSettings{kGateway, &fetch_, 1}, clock_);
  ASSERT_TRUE(watch.start({target("1"), target("2"), target("3")}));
  ASSERT_TRUE(fetch_.wait_for_request(offer_url("1"), std::chrono::seconds(10)));
  EXPECT_TRUE(watch.running());
  EXPECT_FALSE(watch.start({target("4")})); // one at a time
  // The stop has to come before the release; the other way round the watch could judge offer 1 and
  // go on to offer 2 before it saw the stop.
  watch.stop();
  fetch_.release();
  ASSERT_TRUE(watch.wait_until_ended(std::chrono::seconds(10)));
  EXPECT_TRUE(watch.stopped());
  // This includes offer 1: its answer arrived, but only after the stop, so it is not judged.
  for (const WatchOutcome& o : watch.outcomes())
    EXPECT_EQ(o.state, WatchOutcome::State::not_answered) << o.target.offer_id;
  const auto calls = fetch_.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "offer " + offer_url("2")), 0);

  // The next watch starts afresh.
  ASSERT_TRUE(watch.start({target("5")}));
  ASSERT_TRUE(watch.wait_until_ended(std::chrono::seconds(10)));
  EXPECT_FALSE(watch.stopped());
  ASSERT_EQ(watch.outcomes().size(), 1u);
  EXPECT_EQ(watch.outcomes()[0].state, WatchOutcome::State::unchanged);
}

TEST_F(OfferWatchScripted, ACallLimitPauseIsToldWhenItBeginsAndWhenItEnds) {
  // The ring has a single key, so when that key hits its limit no other can serve the offer and
  // the watch has to pause.
  fetch_.script(offer_url("1"), {answered(429, error_answer("gw.CallLimited"))});
  OfferWatch watch(state_, WatchSettings{kGateway, &fetch_, 1}, clock_);
  std::mutex mutex;
  std::condition_variable told;
  std::vector<std::string> notices;
  // Set before start so that the first notice cannot be missed. The notice is read before the
  // mutex is taken, so the test holds no lock of its own while it calls into the watch.
  watch.set_notice_observer([&] {
    const std::string notice = watch.pause_notice();
    std::lock_guard lock(mutex);
    notices.push_back(notice);
    told.notify_all();
  });
  ASSERT_TRUE(watch.start({target("1")}));
  {
    std::unique_lock lock(mutex);
    // The predicate also covers a notice that came before this wait began.
    ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(10), [&] { return !notices.empty(); }));
    EXPECT_FALSE(notices[0].empty());
  }
  // The stop is what ends the pause here; it brings the second notice, whose text is empty.
  watch.stop();
  ASSERT_TRUE(watch.wait_until_ended(std::chrono::seconds(10)));
  std::lock_guard lock(mutex);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], "");
  EXPECT_EQ(watch.pause_notice(), "");
}

// A key refused for its call limit is not asked again before the time the
// gateway named, also for the worker's next offers: the other key serves them.
TEST_F(OfferWatchScripted, AKeyRefusedForItsCallLimitRestsUntilTheTimeItWasGiven) {
  const std::vector<ApiCredential> ring{{"1111111", "s1"}, {"2222222", "s2"}};
  state_.set_credentials(ring);
  const auto url = [&](const std::string& id, size_t key) {
    return build_offer_request_url(id, ring[key], kGateway);
  };
  FetchAttempt refused = answered(429, error_answer("gw.CallLimited"));
  // 60 seconds is far more than the 10 the test waits, so a run that slept until the first key was
  // free again would fail.
  refused.retry_after = std::chrono::seconds(60);
  fetch_.script(url("1", 0), {refused});
  for (const std::string id : {"1", "2", "3"})
    fetch_.script(url(id, 1), {answered(200, offer_answer("标题", "10.00"))});
  OfferWatch watch(state_, WatchSettings{kGateway, &fetch_, 1}, clock_);
  ASSERT_TRUE(watch.start({target("1"), target("2"), target("3")}));
  ASSERT_TRUE(watch.wait_until_ended(std::chrono::seconds(10)));
  const auto call = [&](const std::string& id, size_t key) { return "offer " + url(id, key); };
  // Offer 1 meets the refusal and moves to the second key; offers 2 and 3 go straight there. A
  // fifth call would mean that the resting key was tried again.
  EXPECT_EQ(fetch_.calls(),
            (std::vector<std::string>{call("1", 0), call("1", 1), call("2", 1), call("3", 1)}));
  EXPECT_EQ(watch.pause_notice(), "");
  for (const auto& [id, state] : states(watch))
    EXPECT_EQ(state, WatchOutcome::State::unchanged) << id;
}

} // namespace
} // namespace kestrani
