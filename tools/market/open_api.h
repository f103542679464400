#pragma once

#include "market/catalogue.h"
#include "market/offer_answer.h"
#include "market/quota.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani::market {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Splits a raw query ("a=1&b&c=%41") into decoded name/value pairs; a part
// without "=" is a name with an empty value, empty parts are dropped.
QueryParams parse_query(std::string_view query);
// Decodes %XX escapes ("+" stays as it is); bad escapes stay as they are.
std::string percent_decode(std::string_view text);

// What the gateway made of one request.
enum class ApiOutcome {
  offer,              // a good answer
  unknown_api,        // not offer.get
  unknown_key,        // the app key is not registered
  signature_mismatch, // missing or wrong _aop_signature
  quota_exceeded,     // the key has used up its calls for the window
  bad_request,        // offerId or returnFields missing, or an unknown field
  unknown_offer       // no offer with that id
};

struct ApiAnswer {
  ApiOutcome outcome = ApiOutcome::bad_request;
  int status = 400;
  std::string app_key; // as named in the path
  XmlAnswer answer;
  int retry_after_seconds = -1; // for a quota refusal: when the key may call again
};

// The text the gateway signs: the API path after "/openapi/", then every
// parameter but _aop_signature as name and value, sorted by name.
std::string signature_base(std::string_view api_path, const QueryParams& params);

// The open-API gateway: checks the app key, the signature, the quota and the
// field list of an offer.get request and answers with XML.
class OpenApi {
public:
  OpenApi(const Catalogue& catalogue, Quota& quota) : catalogue_(catalogue), quota_(quota) {}

  // api_path: the request path after "/openapi/", e.g.
  // "param2/1/cn.alibaba.open/offer.get/1234567".
  ApiAnswer handle(std::string_view api_path, const QueryParams& params) const;

private:
  const Catalogue& catalogue_;
  Quota& quota_;
};

} // namespace kestrani::market
