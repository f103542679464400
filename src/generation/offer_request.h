#pragma once

#include "core/app_state.h"
#include "generation/worker_context.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kestrani {

inline constexpr std::string_view kOfferApiPath = "param2/1/cn.alibaba.open/offer.get/";
inline constexpr std::string_view kOfferReturnFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,"
    "memberId,subject,details,qualityLevel,imageList,productFeatureList,"
    "isOfferSupportOnlineTrade,tradingType,isSupportMix,unit,priceUnit,amount,amountOnSale,"
    "saledCount,retailPrice,unitPrice,priceRanges,termOfferProcess,freightTemplateId,sendGoodsId,"
    "productUnitWeight,freightType,isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,"
    "gmtLastRepost,gmtApproved,gmtExpire,skuPics";

// The ring entry (1-based) that follows current in a ring of ring_size entries,
// wrapping after the last: 1, 2, 3, 1, 2, … for three entries. 0 (no entry in
// use yet, or given up) is followed by 1.
int next_credential_index(int current, int ring_size);

// The text the offer.get request is signed over: the API path with the app key,
// then each parameter's name and value in name order, without separators.
std::string offer_sign_text(std::string_view offer_id, const ApiCredential& credential);

// The signed offer.get address on the gateway. Offer id and app key are outside
// input: any character that could change the address's meaning is
// percent-encoded (plain ids and keys stand as they are), while the signature
// covers them as they are.
std::string build_offer_request_url(std::string_view offer_id, const ApiCredential& credential,
                                    std::string_view api_gateway_host);

// The error code of an answer refused for the app key's call limit.
inline constexpr std::string_view kCallLimitedCode = "gw.AppCallLimited";
// How long a run pauses when every credential is refused for its call limit
// and no answer said how long to wait; and the longest it pauses at once.
inline constexpr std::chrono::seconds kCallLimitDefaultWait{60};
inline constexpr std::chrono::seconds kCallLimitLongestWait{600};

// The log line and status text of a run paused for the call limit:
// "接口调用已达上限，HH:MM:SS 自动继续" with the time it goes on.
std::string call_limit_notice(const LocalDateTime& resume_at);
// The local time of now plus wait, as the wall clock will show it then.
LocalDateTime local_time_after(const LocalDateTime& now, std::chrono::seconds wait);

enum class OfferAnswer {
  Answered, // an answer is loaded: the offer, or an error answer after the last rotation
  NoAnswer, // a request still had no answer after its retries; the item has failed
  Stopped,  // the run was stopped; the answer is incomplete
};

// Fetches the worker's current offer (worker.row.offer_id) into worker.xml,
// rotating through the credential ring and retrying while the answer carries an
// error message, at most once per ring entry; logs each retry and the give-up.
// An answer refused for the call limit (429, or the call-limit code in an error
// answer) moves on to the next entry without counting; when every entry was
// refused so in a row, the run pauses (RunEnvironment::call_limit_pause) for
// the longest Retry-After of those answers (kCallLimitDefaultWait without one)
// and the ring is tried again: no item fails for the call limit. The worker
// remembers until when each entry stands refused (worker.refused_until) and
// does not ask with it before then, also for its next items.
// Each request is itself asked again after a failure that may pass (see
// with_retries). Starts at worker.credential_index (1-based) and leaves it where
// the last request went, or 0 after a give-up. Waits at the pause gate before
// each request.
OfferAnswer fetch_offer(WorkerContext& worker, const RunEnvironment& env);

} // namespace kestrani
