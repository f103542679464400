// The configuration server and the open-API gateway, driven over HTTP with
// plain libcurl and signed with OpenSSL directly.
#include "market/http_client.h"
#include "support/market_process.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kestrani::test {
namespace {

// The list goes into the query as it stands and is also the last value in the signed text, so both
// uses must read this one constant or the signature no longer fits the request.
const std::string kFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,"
    "memberId,subject,details,qualityLevel,imageList,productFeatureList,"
    "isOfferSupportOnlineTrade,tradingType,isSupportMix,unit,priceUnit,amount,amountOnSale,"
    "saledCount,retailPrice,unitPrice,priceRanges,termOfferProcess,freightTemplateId,sendGoodsId,"
    "productUnitWeight,freightType,isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,"
    "gmtLastRepost,gmtApproved,gmtExpire,skuPics";

// Gives 40 upper-case hex digits, since SHA-1 yields 20 bytes of two digits each. It is the only
// signer used here, and the known-vector test pins both the digits and their case.
std::string hmac_sha1_upper(const std::string& key, const std::string& text) {
  // Room for the largest OpenSSL digest; HMAC reports the bytes really written in length, and the
  // loop reads no further than that.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
  std::string hex;
  // Two digits and the terminating zero of snprintf. The width in %02X keeps a leading zero, so
  // byte 0x07 becomes "07" and every byte adds exactly two characters.
  char buffer[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", digest[i]);
    hex += buffer;
  }
  return hex;
}

// Key and secret in the order used for signing, not in the stored one.
struct Credential {
  std::string key;
  std::string secret;
};

// Reads the stored credentials of logo.xml and restores them: the last
// (length - head) characters, then the first head characters.
std::vector<Credential> restored_credentials(const std::string& document, size_t key_head,
                                             size_t secret_head) {
  // With head 3, "abcdefg" becomes "defg" + "abc". Head 0 and head equal to the length both leave
  // the text as it is; a head beyond the length makes substr throw.
  auto restore = [](const std::string& stored, size_t head) {
    return stored.substr(head) + stored.substr(0, head);
  };
  // The search starts at the element's own position, so an earlier element's value is not picked
  // up. The 2 skips the equals sign and the opening quote.
  auto attribute = [&](size_t from, const std::string& name) {
    const auto start = document.find(name + "=\"", from) + name.size() + 2;
    return document.substr(start, document.find('"', start) - start);
  };
  std::vector<Credential> credentials;
  // The blank after "app" keeps longer element names with the same beginning out, and pos + 1
  // moves past the element just read.
  for (size_t pos = document.find("<app "); pos != std::string::npos;
       pos = document.find("<app ", pos + 1))
    credentials.push_back({restore(attribute(pos, "appkey"), key_head),
                           restore(attribute(pos, "appsecret"), secret_head)});
  return credentials;
}

// Builds a signed request for one offer. The signed text is the path without "/openapi/", then
// each parameter name directly followed by its value, with no separators and in byte order:
// _aop_responseFormat, offerId, returnFields. The query itself lists them in another order, and
// the signature parameter is not part of the signed text.
std::string offer_url(const MarketProcess& market, const Credential& credential,
                      const std::string& offer_id, const std::string& signature_override = "") {
  const std::string path = "param2/1/cn.alibaba.open/offer.get/" + credential.key;
  // An empty override means "sign normally", so this helper cannot send an empty signature.
  const std::string signature =
      signature_override.empty()
          ? hmac_sha1_upper(credential.secret, path + "_aop_responseFormatofferId" + offer_id +
                                                   "returnFields" + kFields)
          : signature_override;
  // _aop_responseFormat is sent without a value and therefore adds just its name to the signed
  // text.
  return market.host_url("gw.localhost") + "/openapi/" + path + "?offerId=" + offer_id +
         "&returnFields=" + kFields + "&_aop_responseFormat&_aop_signature=" + signature;
}

// Returns "" when either tag is absent, which the tests read as an answer without an error. An
// empty msg element gives the same result, so error tests also check the status or other text
// where that matters.
std::string msg_of(const std::string& body) {
  const auto start = body.find("<msg>");
  const auto end = body.find("</msg>");
  if (start == std::string::npos || end == std::string::npos)
    return {};
  // The 5 is the length of the opening tag: with the tags at 0 and 7, the two characters from 5 on
  // are returned.
  return body.substr(start + 5, end - start - 5);
}

// Ties the helper to a fixed value, so a rejected signature in the tests below is not blamed on
// the signer.
TEST(OpenApiSigning, IndependentHmacMatchesTheKnownVector) {
  // RFC 2202 style vector: HMAC-SHA1("key", "The quick brown fox jumps over the lazy dog").
  EXPECT_EQ(hmac_sha1_upper("key", "The quick brown fox jumps over the lazy dog"),
            "DE7C9B85B8B78AA6BC8A7A36F70A90701C9DB4D9");
}

// One server process serves the whole suite and its counters keep growing from test to test, so
// the tests compare differences between two snapshots, not absolute numbers.
class OpenApiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Of the three credentials the tests expect all[0] to be unknown to the gateway, and they sign
    // their valid requests with all[1] or all[2].
    market_ = std::make_unique<MarketProcess>(
        std::vector<std::string>{"--credentials", "3", "--bad-credentials", "1"});
  }
  static void TearDownTestSuite() { market_.reset(); }
  // Every call fetches the document again and so adds one request to the count of
  // config.localhost. The heads 3 and 4 must match the way the process stores key and secret.
  std::vector<Credential> credentials() const {
    const auto config = http_get(market_->host_url("config.localhost") + "/logo.xml");
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(config.status, 200);
    return restored_credentials(config.body, 3, 4);
  }
  static std::unique_ptr<MarketProcess> market_;
};
std::unique_ptr<MarketProcess> OpenApiTest::market_;

TEST_F(OpenApiTest, ConfigurationHoldsOneElementPerCredentialOfTheRightLengths) {
  ASSERT_TRUE(market_->running());
  const auto all = credentials();
  ASSERT_EQ(all.size(), 3u);
  for (const auto& credential : all) {
    // Rotation keeps the length, so these checks would pass with wrong heads too; it is the signed
    // request in the next test that proves the restored order.
    EXPECT_EQ(credential.key.size(), 7u);
    EXPECT_EQ(credential.secret.size(), 10u);
  }
}

TEST_F(OpenApiTest, CorrectlySignedRequestWithRestoredCredentialGetsTheOffer) {
  const auto all = credentials();
  ASSERT_EQ(all.size(), 3u);
  const auto answer = http_get(offer_url(*market_, all[1], "600000000001"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(msg_of(answer.body), "");
  EXPECT_NE(answer.body.find("<rsp><Responses><Response><Result>"), std::string::npos);
  EXPECT_NE(answer.body.find("<result><toReturn><offerId>600000000001</offerId>"),
            std::string::npos);
  EXPECT_NE(answer.body.find("<subject>不锈钢保温杯 500ml 商务礼品</subject>"), std::string::npos);
  EXPECT_NE(answer.body.find("<priceRanges><range>≥100</range><price>21.50</price></priceRanges>"),
            std::string::npos);
}

TEST_F(OpenApiTest, ErrorAnswersCarryMsg) {
  const auto all = credentials();
  ASSERT_EQ(all.size(), 3u);
  const auto before = market_->stats();
  struct Case {
    const char* name;
    std::string url;
    long status;
  };
  // Building the table sends nothing; the requests go out in the loop, between the two snapshots.
  const Case cases[] = {
      {"wrong signature", offer_url(*market_, all[2], "600000000001", std::string(40, 'A')), 401},
      {"secret of another key", offer_url(*market_, {all[2].key, all[1].secret}, "600000000001"),
       401},
      {"key the gateway does not know (first, bad credential)",
       offer_url(*market_, all[0], "600000000001"), 401},
      {"unknown offer", offer_url(*market_, all[2], "600000000099"), 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = http_get(c.url);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(msg_of(answer.body), "");
    EXPECT_NE(answer.body.find("<error_response>"), std::string::npos);
  }
  const auto after = market_->stats();
  // The first two cases fail on the signature. The bad credential is counted as an unknown key
  // instead, and the last case is signed correctly, so it gets as far as the offer lookup.
  EXPECT_EQ(after.number("signature_failures") - before.number("signature_failures"), 2);
  EXPECT_EQ(after.number("unknown_keys") - before.number("unknown_keys"), 1);
  EXPECT_EQ(after.number("unknown_offers") - before.number("unknown_offers"), 1);
}

TEST_F(OpenApiTest, SignatureCoversEveryParameter) {
  const auto all = credentials();
  ASSERT_EQ(all.size(), 3u);
  // Signed for one offer, asked for another.
  std::string url = offer_url(*market_, all[1], "600000000001");
  // Replaces 20 characters, 8 for "offerId=" and 12 for the number, and leaves the signature made
  // for the first offer in place.
  url.replace(url.find("offerId=600000000001"), 20, "offerId=600000000002");
  EXPECT_NE(msg_of(http_get(url).body), "");
}

TEST_F(OpenApiTest, GbkDeclaredAnswerIsEncodedInGbk) {
  const auto all = credentials();
  ASSERT_EQ(all.size(), 3u);
  const auto answer = http_get(offer_url(*market_, all[1], "600000000002"));
  ASSERT_EQ(answer.status, 200);
  // rfind from position 0 is a prefix test: the declaration must be the very first bytes.
  EXPECT_EQ(answer.body.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>", 0), 0u);
  // "纯棉" in GBK: B4 BF C3 DE.
  EXPECT_NE(answer.body.find("\xB4\xBF\xC3\xDE"), std::string::npos);
  // The literal is UTF-8 in this source, so finding it would mean the text was not converted.
  EXPECT_EQ(answer.body.find("纯棉"), std::string::npos);
}

TEST_F(OpenApiTest, StatsCountRequestsByHostPathAndKey) {
  const auto before = market_->stats();
  ASSERT_TRUE(before.valid());
  // Must stay after the first snapshot: this one fetch is the single config.localhost request
  // expected at the end.
  const auto all = credentials();
  ASSERT_EQ(all.size(), 3u);
  const std::string path = "/openapi/param2/1/cn.alibaba.open/offer.get/" + all[2].key;
  for (int i = 0; i < 3; ++i)
    http_get(offer_url(*market_, all[2], "600000000003"));
  const auto after = market_->stats();
  // Counted under the path without its query, so the three requests fall on one entry.
  EXPECT_EQ(after.count("gw.localhost", path) - before.count("gw.localhost", path), 3);
  EXPECT_EQ(after.api_calls(all[2].key) - before.api_calls(all[2].key), 3);
  EXPECT_EQ(after.number("offers_served") - before.number("offers_served"), 3);
  EXPECT_EQ(after.host_count("config.localhost") - before.host_count("config.localhost"), 1);
}

TEST(OpenApiQuota, CallsBeyondTheQuotaGetAnErrorAnswer) {
  // A window of 600000 ms is ten minutes, so it does not run out between the calls. The separate
  // process keeps the quota and the reset away from the shared suite.
  MarketProcess market({"--credentials", "2", "--quota", "2", "--quota-window-ms", "600000"});
  ASSERT_TRUE(market.running());
  const auto all =
      restored_credentials(http_get(market.host_url("config.localhost") + "/logo.xml").body, 3, 4);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(msg_of(http_get(offer_url(market, all[0], "600000000001")).body), "");
  EXPECT_EQ(msg_of(http_get(offer_url(market, all[0], "600000000001")).body), "");
  const auto third = http_get(offer_url(market, all[0], "600000000001"));
  EXPECT_EQ(third.status, 429);
  EXPECT_NE(msg_of(third.body), "");
  // The quota is per key: the other key still gets the offer.
  EXPECT_EQ(msg_of(http_get(offer_url(market, all[1], "600000000001")).body), "");
  EXPECT_EQ(market.stats().number("quota_rejections"), 1);
  // A reset forgets the calls made so far.
  ASSERT_TRUE(market.reset_stats());
  EXPECT_EQ(msg_of(http_get(offer_url(market, all[0], "600000000001")).body), "");
}

// Rotating ten characters by ten gives an empty tail plus the whole secret, so restoring with
// heads 0 and 0 yields usable values, and the accepted signature confirms both.
TEST(OpenApiHeads, HeadCountsDecideTheStoredForm) {
  MarketProcess market({"--credentials", "1", "--key-head", "0", "--secret-head", "10"});
  ASSERT_TRUE(market.running());
  // Head 0 stores the key as it is; head 10 of a 10-character secret too.
  const auto all =
      restored_credentials(http_get(market.host_url("config.localhost") + "/logo.xml").body, 0, 0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(msg_of(http_get(offer_url(market, all[0], "600000000001")).body), "");
}

} // namespace
} // namespace kestrani::test
