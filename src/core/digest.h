#pragma once

#include <string>
#include <string_view>

namespace kestrani {

// MD5 of the text's GBK bytes as 32 lower-case hex digits.
std::string md5_hex(std::string_view text);
// Characters 9 to 24 (16 digits) of md5_hex.
std::string md5_hex16(std::string_view text);

// HMAC-SHA1 of text keyed with secret, as 40 upper-case hex digits: the
// signature of an open-API request. Key and text are taken byte for byte.
std::string sign_offer_request(std::string_view secret, std::string_view text);

// Each GBK byte of the text as "%" and two upper-case hex digits.
std::string percent_encode_gbk(std::string_view text);

} // namespace kestrani
