#pragma once

#include "core/bytes.h"
#include "market/catalogue.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrani::market {

// The fields offer.get can return, in the order the answer writes them.
const std::vector<std::string>& offer_fields();

// Escapes &, <, >, " and ' as XML entities.
std::string xml_escape(std::string_view text);

struct XmlAnswer {
  Bytes body;
  std::string content_type;
};

// The offer.get answer for one offer with the requested fields (names not in
// offer_fields() are ignored), encoded as the offer's AnswerEncoding says.
XmlAnswer offer_answer(const Catalogue& catalogue, const Offer& offer,
                       const std::vector<std::string>& fields);

// An error answer: a document element error_response with code, error_code
// and msg children, UTF-8.
XmlAnswer error_answer(int code, std::string_view error_code, std::string_view message);

} // namespace kestrani::market
