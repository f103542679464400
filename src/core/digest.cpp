#include "core/digest.h"

#include "core/codepage.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kestrani {
namespace {

std::string hex(const unsigned char* data, size_t size, const char* digits) {
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0F]);
  }
  return out;
}

constexpr const char* kLowerHex = "0123456789abcdef";
constexpr const char* kUpperHex = "0123456789ABCDEF";

} // namespace

std::string md5_hex(std::string_view text) {
  const Bytes gbk = utf8_to_gbk(text);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(gbk.data(), gbk.size(), digest, &size, EVP_md5(), nullptr) != 1)
    return {};
  return hex(digest, size, kLowerHex);
}

std::string md5_hex16(std::string_view text) {
  std::string full = md5_hex(text);
  return full.size() == 32 ? full.substr(8, 16) : std::string();
}

std::string sign_offer_request(std::string_view secret, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest,
           &size) == nullptr)
    return {};
  return hex(digest, size, kUpperHex);
}

std::string percent_encode_gbk(std::string_view text) {
  const Bytes gbk = utf8_to_gbk(text);
  std::string out;
  out.reserve(gbk.size() * 3);
  for (unsigned char c : gbk) {
    out.push_back('%');
    out.push_back(kUpperHex[c >> 4]);
    out.push_back(kUpperHex[c & 0x0F]);
  }
  return out;
}

} // namespace kestrani
