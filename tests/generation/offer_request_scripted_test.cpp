// fetch_offer driven through a scripted fetch: which signed addresses it asks
// for in what order, what it logs and where it leaves the ring, for every kind
// of answer.
#include "generation/offer_request.h"

#include "picture_host.h"
#include "scripted_fetch.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

using test::answered;
using test::log_lines;
using test::no_answer;
using test::ScriptedFetch;

// Nothing connects to this address. The scripted fetch answers the requests, and the gateway only
// becomes part of the signed addresses.
constexpr const char* kGateway = "127.0.0.1:1";
constexpr const char* kOfferId = "620001";

const std::vector<ApiCredential> kRing{{"1111111", "s1"}, {"2222222", "s2"}, {"3333333", "s3"}};

const std::string kGoodAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
    "<toReturn><offerId>620001</offerId></toReturn></result></Result></Response></Responses></rsp>";
// Sent below with status 200 as well as 403, so the body and not the status marks it as an error
// that calls for the next credential.
const std::string kErrorAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><error_response><code>401</code>"
    "<error_code>gw.InvalidSignature</error_code><msg>bad signature</msg></error_response>";

const std::string kRetryLine =
    std::string(test::kFixedTimeText) + "线程：2  第4个宝贝下载失败！正在重试！";
const std::string kGiveUpLine = std::string(test::kFixedTimeText) +
                                "线程：2  第4个宝贝下载失败！####################"
                                "请联系工具开始页下方的在线客服！";

// The signed address of the offer request made with ring entry (1-based).
std::string offer_url(int entry) {
  // The entry must lie between 1 and the size of the ring; the vector itself counts from 0.
  return build_offer_request_url(kOfferId, kRing[static_cast<size_t>(entry - 1)], kGateway);
}

class FetchOfferScripted : public ::testing::Test {
protected:
  FetchOfferScripted() {
    state_.set_credentials(kRing);
    worker_.worker_number = 2;
    worker_.item_number = 4;
    worker_.row.offer_id = kOfferId;
  }

  RunEnvironment env() {
    return RunEnvironment{state_, clock_, kGateway, 9, &cancel_, {}, &fetch_};
  }

  // Puts the expected addresses into the form in which the scripted fetch records its calls.
  std::vector<std::string> offer_calls(const std::vector<int>& entries) const {
    std::vector<std::string> calls;
    for (int entry : entries)
      calls.push_back("offer " + offer_url(entry));
    return calls;
  }

  AppState state_;
  test::FixedClock clock_;
  std::atomic<bool> cancel_{false};
  ScriptedFetch fetch_;
  WorkerContext worker_;
};

TEST_F(FetchOfferScripted, AnswersDecideRotationRetriesAndTheOutcome) {
  const FetchAttempt good = answered(200, kGoodAnswer);
  const FetchAttempt error = answered(200, kErrorAnswer);
  struct Case {
    const char* name;
    int start;                          // the worker's ring entry before the request
    std::vector<FetchAttempt> by_entry; // the answer to each entry's request
    OfferAnswer outcome;
    std::vector<int> asked; // the entries asked, in order
    // Can be lower than the number of repeated requests. The line appears only once a repeated
    // request has brought an answer of the API, so "error, then no connection" asks twice and logs
    // none.
    int retry_lines;
    bool gave_up;
    // Giving up leaves 0, which is no entry of the ring, since entries count from 1.
    int final_entry;
  };
  // In the case with errors all round, entry 2 is asked first and then one more request follows
  // per entry: 3, 1 and 2 again. That makes four requests, three retry lines and the line for
  // giving up.
  const Case cases[] = {
      {"good at once", 2, {error, good, error}, OfferAnswer::Answered, {2}, 0, false, 2},
      {"error, then good", 1, {error, good, good}, OfferAnswer::Answered, {1, 2}, 1, false, 2},
      {"error answer with a client error status",
       3,
       {good, good, answered(403, kErrorAnswer)},
       OfferAnswer::Answered,
       {3, 1},
       1,
       false,
       1},
      {"errors all round: one more per entry, then give up",
       2,
       {error, error, error},
       OfferAnswer::Answered,
       {2, 3, 1, 2},
       3,
       true,
       0},
      // An answer that is no answer of the API ends the item without rotating.
      {"no connection", 1, {no_answer(), good, good}, OfferAnswer::NoAnswer, {1}, 0, false, 1},
      {"server error",
       1,
       {answered(503, "busy"), good, good},
       OfferAnswer::NoAnswer,
       {1},
       0,
       false,
       1},
      {"error, then no connection",
       1,
       {error, no_answer(), good},
       OfferAnswer::NoAnswer,
       {1, 2},
       0,
       false,
       2},
      // An entry out of the ring starts again at the first.
      {"entry out of the ring", 7, {good, error, error}, OfferAnswer::Answered, {1}, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state and the fetch are new for each case, but worker_ is carried over. Its retry count
    // and its answer must therefore be set afresh by every call, or values from the case before
    // would show up in the checks below.
    AppState state;
    state.set_credentials(kRing);
    ScriptedFetch fetch;
    for (int entry = 1; entry <= 3; ++entry)
      fetch.script(offer_url(entry), {c.by_entry[static_cast<size_t>(entry - 1)]});
    worker_.credential_index = c.start;
    const RunEnvironment env{state, clock_, kGateway, 9, &cancel_, {}, &fetch};

    EXPECT_EQ(fetch_offer(worker_, env), c.outcome);

    EXPECT_EQ(fetch.calls(), offer_calls(c.asked));
    std::vector<std::string> expected_log(static_cast<size_t>(c.retry_lines), kRetryLine);
    if (c.gave_up)
      expected_log.push_back(kGiveUpLine);
    EXPECT_EQ(log_lines(state), expected_log);
    EXPECT_EQ(worker_.credential_index, c.final_entry);
    // The first request is not a retry, so four requests count as 3.
    EXPECT_EQ(worker_.retries, static_cast<int>(c.asked.size()) - 1);
    const std::string offer =
        worker_.xml.get_text("rsp/Responses/Response/Result/result/toReturn/offerId");
    // Giving up is also reported as Answered, with the error answer left in the tree. Only a good
    // answer lets the offer number be read back.
    EXPECT_EQ(offer, c.outcome == OfferAnswer::Answered && !c.gave_up ? kOfferId : "");
  }
}

TEST_F(FetchOfferScripted, TheRequestGoesWithTheWorkersSession) {
  fetch_.script(offer_url(1), {answered(200, kGoodAnswer)});
  worker_.credential_index = 1;
  worker_.session = std::make_unique<TransferSession>();
  ASSERT_EQ(fetch_offer(worker_, env()), OfferAnswer::Answered);

  // The good answer left the worker on entry 1, so the second call asks the same address, this
  // time without a session.
  worker_.session.reset();
  ASSERT_EQ(fetch_offer(worker_, env()), OfferAnswer::Answered);

  EXPECT_EQ(fetch_.calls(), offer_calls({1, 1}));
  EXPECT_EQ(fetch_.sessions(), (std::vector<bool>{true, false}));
}

TEST_F(FetchOfferScripted, AStopEndsTheRequestsAndLogsNothing) {
  for (int entry = 1; entry <= 3; ++entry)
    fetch_.script(offer_url(entry), {answered(200, kErrorAnswer)});
  // Stopped while the rotation's first request is in flight.
  fetch_.on_request([this](const std::string& url) {
    // The error from entry 1 leads on to entry 2, and the flag goes up during that request. Its
    // answer is then dropped: no retry line is logged and entry 3 is not asked.
    if (url == offer_url(2))
      cancel_ = true;
  });
  worker_.credential_index = 1;

  EXPECT_EQ(fetch_offer(worker_, env()), OfferAnswer::Stopped);
  EXPECT_EQ(fetch_.calls(), offer_calls({1, 2}));
  EXPECT_TRUE(state_.log_text().empty());

  // A stopped run asks nothing more.
  EXPECT_EQ(fetch_offer(worker_, env()), OfferAnswer::Stopped);
  EXPECT_EQ(fetch_.calls().size(), 2u);
}

TEST_F(FetchOfferScripted, AClosedPauseGateAsksNothing) {
  int gate_calls = 0;
  RunEnvironment gated{state_,
                       clock_,
                       kGateway,
                       9,
                       &cancel_,
                       [&gate_calls] {
                         ++gate_calls;
                         return false;
                       },
                       &fetch_};
  worker_.credential_index = 1;

  EXPECT_EQ(fetch_offer(worker_, gated), OfferAnswer::Stopped);
  // One refusal ends the call. The gate is not asked again for the other entries.
  EXPECT_EQ(gate_calls, 1);
  EXPECT_TRUE(fetch_.calls().empty());
}

} // namespace
} // namespace kestrani
