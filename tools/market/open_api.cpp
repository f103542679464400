/*
 * Turns an offer.get request into an XML answer or a refusal. parse_query splits and decodes the
 * raw query; OpenApi::handle runs its checks in a fixed order: API path, app key, signature,
 * quota, parameters, field names, offer. The first check that fails decides the outcome, and the
 * later ones never see the request. So the quota is asked only for a correctly signed call, and a
 * signed call with bad parameters has already passed through it.
 */
#include "market/open_api.h"

#include "core/digest.h"

#include <algorithm>

namespace kestrani::market {

namespace {

constexpr std::string_view kApiPrefix = "param2/1/cn.alibaba.open/";
constexpr std::string_view kOfferGet = "offer.get/";

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

const std::string* find_param(const QueryParams& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (key == name)
      return &value;
  return nullptr;
}

std::vector<std::string> split_fields(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The loop also runs when start equals the size, so a trailing comma yields an empty name: "a,"
  // gives "a" and "". With < that last entry would be lost silently.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    fields.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

ApiAnswer refuse(ApiOutcome outcome, int status, std::string app_key, std::string_view error_code,
                 std::string_view message) {
  return {outcome, status, std::move(app_key), error_answer(status, error_code, message)};
}

} // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text: %41 gives 4 * 16 + 1 = 65, the letter A, while a final
    // %4 is copied as it stands. Decoded output is not looked at again, so %2541 becomes %41.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

QueryParams parse_query(std::string_view query) {
  QueryParams params;
  size_t start = 0;
  while (start <= query.size()) {
    const size_t amp = std::min(query.find('&', start), query.size());
    // Splitting comes before decoding, so an escaped %26 or %3D stays inside its value. Only the
    // first = separates: a=b=c is a with the value b=c.
    const std::string_view part = query.substr(start, amp - start);
    if (!part.empty()) {
      const size_t eq = part.find('=');
      if (eq == std::string_view::npos)
        params.emplace_back(percent_decode(part), std::string());
      else
        params.emplace_back(percent_decode(part.substr(0, eq)),
                            percent_decode(part.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return params;
}

std::string signature_base(std::string_view api_path, const QueryParams& params) {
  QueryParams sorted;
  for (const auto& param : params)
    if (param.first != "_aop_signature")
      sorted.push_back(param);
  // Stable, so parameters of the same name keep their request order in the signed text. b=2&a=1
  // adds a1b2 to the path, with no separators.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string base(api_path);
  for (const auto& [name, value] : sorted)
    base += name + value;
  return base;
}

ApiAnswer OpenApi::handle(std::string_view api_path, const QueryParams& params) const {
  // The first comparison guards the second: substr throws when its start lies past the end, and a
  // matching prefix rules that out.
  if (api_path.substr(0, kApiPrefix.size()) != kApiPrefix ||
      api_path.substr(kApiPrefix.size(), kOfferGet.size()) != kOfferGet)
    return refuse(ApiOutcome::unknown_api, 404, "", "gw.ApiNotFound", "接口不存在 (no such API)");
  const std::string app_key(api_path.substr(kApiPrefix.size() + kOfferGet.size()));

  const Credential* credential = catalogue_.find_known_key(app_key);
  if (credential == nullptr)
    return refuse(ApiOutcome::unknown_key, 401, app_key, "gw.AppKeyNotExist",
                  "应用不存在 (unknown app key)");

  const std::string* signature = find_param(params, "_aop_signature");
  if (signature == nullptr ||
      *signature != sign_offer_request(credential->app_secret, signature_base(api_path, params)))
    return refuse(ApiOutcome::signature_mismatch, 401, app_key, "gw.SignatureInvalid",
                  "签名错误 (signature mismatch)");

  // The same now serves admit and wait_for, so the wait is measured from the moment of the
  // refusal.
  if (const auto now = Quota::Clock::now(); !quota_.admit(app_key, now)) {
    ApiAnswer refusal = refuse(ApiOutcome::quota_exceeded, 429, app_key, "gw.AppCallLimited",
                               "调用次数超限 (app call limit reached)");
    // Whole seconds, rounded up: asking again after them finds room.
    const auto wait = std::chrono::ceil<std::chrono::seconds>(quota_.wait_for(app_key, now));
    // At least 1, so a wait of 0 does not tell the caller to retry at once; 1200 ms became 2
    // seconds above.
    refusal.retry_after_seconds = static_cast<int>(std::max<long long>(1, wait.count()));
    return refusal;
  }

  const std::string* offer_id = find_param(params, "offerId");
  const std::string* return_fields = find_param(params, "returnFields");
  if (offer_id == nullptr || offer_id->empty() || return_fields == nullptr ||
      return_fields->empty())
    return refuse(ApiOutcome::bad_request, 400, app_key, "gw.MissingParameter",
                  "缺少参数 (offerId and returnFields are required)");
  const auto fields = split_fields(*return_fields);
  for (const auto& field : fields)
    if (std::find(offer_fields().begin(), offer_fields().end(), field) == offer_fields().end())
      return refuse(ApiOutcome::bad_request, 400, app_key, "gw.InvalidReturnFields",
                    "返回字段无效 (unknown return field)");

  const Offer* offer = catalogue_.find_offer(*offer_id);
  if (offer == nullptr)
    return refuse(ApiOutcome::unknown_offer, 404, app_key, "OfferNotFound",
                  "商品不存在 (no such offer)");
  return {ApiOutcome::offer, 200, app_key, offer_answer(catalogue_, *offer, fields)};
}

} // namespace kestrani::market
