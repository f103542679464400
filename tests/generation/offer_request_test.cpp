/*
 * Checks how a signed offer request is built and how fetch_offer reacts to the answers it gets.
 * The plain tests compare the signed text, the address and the next ring index with literal
 * values. The fixture's tests start a simulated market process, copy its credentials into the
 * AppState, set the worker's offer id and credential index, and judge the call by its return
 * value, the worker's fields, the log and the market's request counters. In those tests start must
 * run first, because it creates both market and env. The last two tests use in-process servers or
 * an empty ring to cover a redirect and a run without credentials.
 */
#include "generation/offer_request.h"

#include "core/digest.h"
#include "core/text.h"
#include "market_credentials.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "web/local_server.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kestrani {
namespace {

// These names go into the signed text as well as the address, so order and spelling (also of
// postCategryId) count byte for byte: a swapped pair would give another signature.
constexpr const char* kFieldList =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,"
    "memberId,subject,details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,"
    "tradingType,isSupportMix,unit,priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,"
    "priceRanges,termOfferProcess,freightTemplateId,sendGoodsId,productUnitWeight,freightType,"
    "isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,gmtLastRepost,gmtApproved,"
    "gmtExpire,skuPics";

TEST(OfferRequest, SignedTextAndAddressForAKnownCredential) {
  const ApiCredential credential{"K", "S"};
  // The signed text is the path with the key, then each parameter's name and value joined without
  // separators. _aop_responseFormat has an empty value, so offerId follows it directly, and
  // "offerId" plus "123" gives "offerId123".
  EXPECT_EQ(offer_sign_text("123", credential),
            std::string("param2/1/cn.alibaba.open/offer.get/K_aop_responseFormatofferId123"
                        "returnFields") +
                kFieldList);
  // HMAC-SHA1 of that text under "S", computed with another tool.
  EXPECT_EQ(build_offer_request_url("123", credential, "gw.localhost:18688"),
            std::string("http://gw.localhost:18688/openapi/param2/1/cn.alibaba.open/offer.get/K"
                        "?offerId=123&returnFields=") +
                kFieldList +
                "&_aop_responseFormat&_aop_signature=8707B44F0C791066D072ED7D4662477CBDDDF94B");
}

TEST(OfferRequest, OutsideTextCannotChangeWhatTheAddressAsks) {
  const ApiCredential credential{"k/../x?y", "S"};
  // The id holds &, =, # and a space, the key holds / and ?. Percent-encoded, the whole id stays
  // the one value of offerId and the key stays one path segment; unencoded, the id would add a
  // second returnFields and cut the address at #.
  const std::string url = build_offer_request_url("1&returnFields=x#f 2", credential, "gw");
  EXPECT_TRUE(contains(url, "/offer.get/k%2F..%2Fx%3Fy?offerId=1%26returnFields%3Dx%23f%202&"));
  // The signature covers the id and key as they are.
  EXPECT_TRUE(
      contains(url, sign_offer_request("S", offer_sign_text("1&returnFields=x#f 2", credential))));
}

TEST(OfferRequest, CredentialIndexWalksTheRingAndWraps) {
  std::vector<int> seen;
  int index = 0;
  // Indexes are 1-based and 0 means no entry used yet, so the first step gives 1. In a ring of 3
  // the step after 3 goes back to 1, not to 0.
  for (int i = 0; i < 5; ++i)
    seen.push_back(index = next_credential_index(index, 3));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2}));
  EXPECT_EQ(next_credential_index(0, 1), 1);
  EXPECT_EQ(next_credential_index(1, 1), 1);
}

// fetch_offer against the simulator's gateway.
class FetchOffer : public ::testing::Test {
protected:
  // Starts a market with the given number of credentials, of which bad are refused; the retry
  // tests rely on the first entries being the bad ones. The extra arguments go to the process
  // unchanged, for instance to make it inject faults.
  void start(int credentials, int bad, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"--credentials",     std::to_string(credentials),
                                       "--bad-credentials", std::to_string(bad),
                                       "--key-head",        "0",
                                       "--secret-head",     "0"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    // A second call replaces the process, so the request counts begin at zero again. The loop over
    // fault kinds depends on this.
    market = std::make_unique<test::MarketProcess>(arguments);
    ASSERT_TRUE(market->running());
    // With head counts 0 the stored credentials are the credentials.
    const std::vector<ApiCredential> ring = test::market_credentials(*market);
    // calls() indexes the ring without a bounds check, so its size has to be certain here.
    ASSERT_EQ(static_cast<int>(ring.size()), credentials);
    state.set_credentials(ring);
    // Built last because it takes the address of the market just started. The fifth value is the
    // stop flag: null here, while AStoppedRunAsksNothing passes its own.
    env = std::make_unique<RunEnvironment>(
        RunEnvironment{state, clock, market->host_port("gw.localhost"), 9, nullptr, {}});
    worker.worker_number = 2;
    worker.item_number = 4;
  }

  // entry is 1-based like credential_index, so entry 1 reads element 0; it must lie between 1 and
  // the ring's size.
  long long calls(int entry) const {
    return market->stats().api_calls(state.credentials()[static_cast<size_t>(entry - 1)].app_key);
  }
  // Counts how often the line occurs anywhere in the log, so the time text in front of it does not
  // matter.
  int log_count(std::string_view line) const {
    int n = 0;
    const std::string log = state.log_text();
    for (size_t pos = log.find(line); pos != std::string::npos; pos = log.find(line, pos + 1))
      ++n;
    return n;
  }

  std::unique_ptr<test::MarketProcess> market;
  AppState state;
  test::FixedClock clock;
  std::unique_ptr<RunEnvironment> env;
  WorkerContext worker;
  // The numbers in both lines are the worker_number 2 and item_number 4 that start sets; change
  // them together.
  const std::string retry = "线程：2  第4个宝贝下载失败！正在重试！\r\n";
  const std::string give_up =
      "线程：2  第4个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n";
};

TEST_F(FetchOffer, GoodCredentialLoadsTheOfferWithOneRequest) {
  start(3, 0);
  worker.row.offer_id = "600000000001";
  worker.credential_index = 2;
  EXPECT_EQ(fetch_offer(worker, *env), OfferAnswer::Answered);
  EXPECT_EQ(worker.xml.get_text("rsp/Responses/Response/Result/result/toReturn/offerId"),
            "600000000001");
  EXPECT_EQ(worker.credential_index, 2);
  // A total of 1 together with one call for entry 2 means entries 1 and 3 were not asked.
  EXPECT_EQ(calls(1) + calls(2) + calls(3), 1);
  EXPECT_EQ(calls(2), 1);
  EXPECT_EQ(market->stats().number("signature_failures"), 0);
  EXPECT_EQ(state.log_text(), "");
}

// An error answer moves on to the next entry, at most once per ring entry: 1 first request + 3
// retries = 4, and starting at entry 2 that entry is asked twice.
TEST_F(FetchOffer, AnswersThatKeepFailingCostOneRequestPerEntryMoreAndGiveUp) {
  start(3, 3);
  worker.row.offer_id = "600000000001";
  worker.credential_index = 2; // entries 2, 3, 1, 2
  // Answered means a readable answer came, not that the offer was loaded; callers must look into
  // worker.xml to tell an error answer from an offer.
  EXPECT_EQ(fetch_offer(worker, *env), OfferAnswer::Answered);
  EXPECT_EQ(calls(1), 1);
  EXPECT_EQ(calls(2), 2);
  EXPECT_EQ(calls(3), 1);
  EXPECT_EQ(market->stats().host_count("gw.localhost"), 4);
  EXPECT_EQ(log_count(retry), 3);
  EXPECT_EQ(log_count(give_up), 1);
  EXPECT_EQ(worker.credential_index, 0); // the next item starts again at entry 1
  EXPECT_EQ(worker.retries, 3);
  EXPECT_FALSE(worker.xml.get_text("@1/msg").empty()); // the error answer stays loaded
}

TEST_F(FetchOffer, ErrorThenGoodOnTheFirstRetryLogsOneRetryLine) {
  start(2, 1);
  worker.row.offer_id = "600000000003";
  worker.credential_index = 1;
  EXPECT_EQ(fetch_offer(worker, *env), OfferAnswer::Answered);
  EXPECT_EQ(calls(1), 1);
  EXPECT_EQ(calls(2), 1);
  EXPECT_EQ(worker.credential_index, 2);
  // Compares the whole log, so any further line, such as the one for giving up, would fail here.
  EXPECT_EQ(state.log_text(), std::string(test::kFixedTimeText) + retry);
  EXPECT_EQ(worker.xml.get_text("rsp/Responses/Response/Result/result/toReturn/offerId"),
            "600000000003");
}

// The limit follows the ring's size: one entry allows 1 + 1 = 2 requests, and the step from entry
// 1 leads back to entry 1.
TEST_F(FetchOffer, RingOfOneRetriesTheSameCredentialOnce) {
  start(1, 1);
  worker.row.offer_id = "600000000001";
  worker.credential_index = 1;
  EXPECT_EQ(fetch_offer(worker, *env), OfferAnswer::Answered);
  EXPECT_EQ(calls(1), 2);
  EXPECT_EQ(log_count(retry), 1);
  EXPECT_EQ(log_count(give_up), 1);
}

TEST_F(FetchOffer, NoAnswerAtAllIsAskedAgainThenTheItemFails) {
  start(3, 0);
  market->stop(); // the gateway is gone: the request gets no answer
  worker.row.offer_id = "600000000001";
  worker.credential_index = 1;
  EXPECT_EQ(fetch_offer(worker, *env), OfferAnswer::NoAnswer);
  // Root id 0 means no document is loaded, so nothing from an earlier answer can be read as this
  // offer.
  EXPECT_EQ(worker.xml.root_id(), 0);
  // Not an error answer: no rotation and none of its lines.
  EXPECT_EQ(worker.credential_index, 1);
  EXPECT_EQ(state.log_text(), "");
}

TEST_F(FetchOffer, EveryKindOfFailedAnswerIsAskedThreeTimesWithTheSameCredential) {
  for (const char* kind : {"reset", "truncate", "500"}) {
    SCOPED_TRACE(kind);
    start(3, 0, {"--fault-rate", "1", "--fault-kinds", kind});
    worker.row.offer_id = "600000000001";
    worker.credential_index = 2;
    EXPECT_EQ(fetch_offer(worker, *env), OfferAnswer::NoAnswer);
    // A broken transfer or a plain 500 says nothing about the key, so the same entry is asked up
    // to three times, unlike an error answer, which rotates the ring.
    EXPECT_EQ(calls(2), 3);
    EXPECT_EQ(calls(1) + calls(3), 0);
    EXPECT_EQ(worker.credential_index, 2);
    EXPECT_EQ(state.log_text(), "");
  }
}

TEST_F(FetchOffer, AStoppedRunAsksNothing) {
  start(3, 0);
  std::atomic<bool> stopped{true};
  // The flag is already set before the call, so fetch_offer has to look at it before its first
  // request.
  RunEnvironment stopped_env{state, clock, market->host_port("gw.localhost"), 9, &stopped, {}};
  worker.row.offer_id = "600000000001";
  worker.credential_index = 1;
  EXPECT_EQ(fetch_offer(worker, stopped_env), OfferAnswer::Stopped);
  EXPECT_EQ(market->stats().host_count("gw.localhost"), 0);
}

TEST(FetchOfferRedirected, ToAnotherHostIsAFaultAndTheKeyNeverGoesThere) {
  // The route handlers run on the servers' threads, so both the list and the counter are touched
  // only under this mutex.
  std::mutex mutex;
  std::vector<std::string> elsewhere; // every request line and header the other host saw
  test::LocalServer other([&](httplib::Server& routes) {
    routes.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      std::string seen = request.target;
      for (const auto& [name, value] : request.headers)
        seen += "\n" + name + ": " + value;
      elsewhere.push_back(seen);
      response.set_content("<result><toReturn><offerId>1</offerId></toReturn></result>",
                           "text/xml");
    });
  });
  int gateway_requests = 0;
  // Declared after the other server because its handler needs that server's address, and so
  // destroyed before it.
  test::LocalServer gateway([&](httplib::Server& routes) {
    routes.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      ++gateway_requests;
      response.set_redirect(other.address("other.localhost", "/offer"));
    });
  });
  AppState state;
  state.set_credentials({{"APPKEY123", "SECRET456"}});
  test::FixedClock clock;
  RunEnvironment env{state, clock,   "gw.localhost:" + std::to_string(gateway.port()),
                     1,     nullptr, {}};
  WorkerContext worker;
  worker.worker_number = 1;
  worker.item_number = 1;
  worker.row.offer_id = "600000000001";
  EXPECT_EQ(fetch_offer(worker, env), OfferAnswer::NoAnswer);
  std::lock_guard lock(mutex);
  EXPECT_EQ(gateway_requests, 3); // asked again like any failed answer
  EXPECT_TRUE(elsewhere.empty());
  // Has a body to run only if the check above failed; then it shows what the other host received
  // and whether the key or the signature was in it.
  for (const std::string& seen : elsewhere)
    EXPECT_FALSE(contains(seen, "APPKEY123") || contains(seen, "_aop_signature")) << seen;
  EXPECT_EQ(worker.xml.root_id(), 0);
}

TEST(FetchOfferWithoutRing, GivesUpWithoutAsking) {
  AppState state;
  test::FixedClock clock;
  RunEnvironment env{state, clock, "127.0.0.1:1", 1, nullptr, {}};
  WorkerContext worker;
  worker.worker_number = 1;
  worker.item_number = 1;
  worker.credential_index = 1;
  // With no entry to sign with, the call ends the way a used-up ring does: Answered, index back to
  // 0 and the line for giving up. It is not reported as NoAnswer.
  EXPECT_EQ(fetch_offer(worker, env), OfferAnswer::Answered);
  EXPECT_EQ(worker.credential_index, 0);
  EXPECT_TRUE(contains(state.log_text(), "第1个宝贝下载失败！####################"));
}

} // namespace
} // namespace kestrani
