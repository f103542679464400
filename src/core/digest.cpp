#include "core/digest.h"

#include "core/codepage.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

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

// OpenSSL looks an algorithm up in its providers on every call that names it
// by EVP_md5() or HMAC(): dearer than hashing the few bytes here. Fetched once,
// the lookups are skipped; the fetched objects live as long as the process.
const EVP_MD* md5_algorithm() {
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return fetched ? fetched : EVP_md5();
}

struct MacContextDeleter {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// This thread's HMAC-SHA1 context, set to its digest once; null when OpenSSL
// has no HMAC.
EVP_MAC_CTX* hmac_sha1_context() {
  static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  thread_local std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> context = [] {
    std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> made(hmac ? EVP_MAC_CTX_new(hmac) : nullptr);
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (made && EVP_MAC_CTX_set_params(made.get(), params) != 1)
      made.reset();
    return made;
  }();
  return context.get();
}

} // namespace

std::string md5_hex(std::string_view text) {
  const Bytes gbk = utf8_to_gbk(text);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(gbk.data(), gbk.size(), digest, &size, md5_algorithm(), nullptr) != 1)
    return {};
  return hex(digest, size, kLowerHex);
}

std::string md5_hex16(std::string_view text) {
  std::string full = md5_hex(text);
  return full.size() == 32 ? full.substr(8, 16) : std::string();
}

std::string sign_offer_request(std::string_view secret, std::string_view text) {
  EVP_MAC_CTX* const context = hmac_sha1_context();
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t size = 0;
  // A new key each time: the context starts over with it. A null key would
  // keep the previous call's key, so the empty key is passed as a real pointer.
  static const unsigned char kNoKey[1] = {0};
  const unsigned char* key =
      secret.empty() ? kNoKey : reinterpret_cast<const unsigned char*>(secret.data());
  if (!context || EVP_MAC_init(context, key, secret.size(), nullptr) != 1 ||
      EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(text.data()), text.size()) !=
          1 ||
      EVP_MAC_final(context, digest, &size, sizeof digest) != 1)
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
