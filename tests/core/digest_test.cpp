#include "core/digest.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(Md5Hex, DigestsTheGbkBytes) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // MD5 of the GBK bytes B1 A6 B1 B4 of 宝贝, not of its UTF-8 bytes.
  EXPECT_EQ(md5_hex("宝贝"), "231e21ac3661871b543342eaa41bbb1e");
  EXPECT_EQ(md5_hex16("abc"), "3cd24fb0d6963f7d");
}

TEST(SignOfferRequest, Rfc2202HmacSha1VectorsInUpperCase) {
  struct Case {
    std::string key;
    std::string data;
    const char* expected;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "B617318655057264E28BC0B6FB378C8EF146BE00"},
      {"Jefe", "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sign_offer_request(c.key, c.data), c.expected);
}

// Each signature is keyed with its own secret only, whatever was signed before
// on the thread: an empty secret (also one with no characters behind it at
// all) after a real one, and the real one again.
TEST(SignOfferRequest, EmptySecretIsAKeyOfItsOwn) {
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(sign_offer_request("key", fox), "DE7C9B85B8B78AA6BC8A7A36F70A90701C9DB4D9");
  EXPECT_EQ(sign_offer_request(std::string_view(), fox),
            "2BA7F707AD5F187C412DE3106583C3111D668DE8");
  EXPECT_EQ(sign_offer_request("", ""), "FBDB1D1B18AA6C08324B7D64B71FB76370690E1D");
  EXPECT_EQ(sign_offer_request("key", fox), "DE7C9B85B8B78AA6BC8A7A36F70A90701C9DB4D9");
}

TEST(PercentEncodeGbk, EveryGbkByteWithTwoUpperCaseDigits) {
  EXPECT_EQ(percent_encode_gbk("宝"), "%B1%A6");
  EXPECT_EQ(percent_encode_gbk("\n"), "%0A"); // leading zero kept
  EXPECT_EQ(percent_encode_gbk(""), "");
}

} // namespace
} // namespace kestrani
