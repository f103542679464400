// The picture hosts and the offer pages, over HTTP with plain libcurl.
#include "core/codepage.h"
#include "core/digest.h"
#include "core/text.h"
#include "market/http_client.h"
#include "support/market_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <zlib.h>

namespace kestrani::test {
namespace {

// Reads four bytes, highest first, as PNG stores its lengths, sizes and CRCs: 00 00 04 00 gives
// 1024. The cast to unsigned char stops bytes from 0x80 up from being sign-extended over the other
// bits. The caller must make sure that four bytes are there.
uint32_t be32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
// The same with the lowest byte first, as in BMP headers: 00 04 00 00 gives 1024.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

// Walks the container structure of a picture: every length field must lead
// exactly to the next part, and the file must end where its format says.
bool well_formed(const std::string& b, const std::string& format) {
  if (format == "jpg") {
    // compare shortens its range to the string, so an empty or one-byte body simply fails here.
    if (b.compare(0, 2, "\xFF\xD8") != 0)
      return false;
    size_t at = 2;
    while (at + 4 <= b.size() && static_cast<unsigned char>(b[at]) == 0xFF) {
      const auto marker = static_cast<unsigned char>(b[at + 1]);
      // The length counts its own two bytes but not the two marker bytes, hence the step of 2 +
      // length: a segment at 2 with length 16 leads to 20.
      const size_t length =
          (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
      at += 2 + length;
      // From the scan on there are no more lengths to follow, so just the last two bytes of the
      // file are checked; the picture data is not decoded.
      if (marker == 0xDA) // entropy-coded data up to the end marker
        return b.size() >= at + 2 && b.compare(b.size() - 2, 2, "\xFF\xD9") == 0;
    }
    // Reached when a segment does not begin with 0xFF or the file ends before any scan.
    return false;
  }
  if (format == "png") {
    // Besides the structure, every chunk's CRC, and the image data must
    // inflate to exactly the rows the header announces (its Adler-32 right).
    if (b.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0)
      return false;
    size_t at = 8;
    uint32_t width = 0;
    uint32_t height = 0;
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
    while (at + 12 <= b.size()) {
      const uint32_t length = be32(b, at);
      // Has to come before the reads below, which rely on the data and its CRC lying inside the
      // file.
      if (at + 12 + length > b.size())
        return false;
      const std::string type = b.substr(at + 4, 4);
      const std::string data = b.substr(at + 8, length);
      const std::string typed = type + data;
      // The CRC covers type and data but not the length field, and stands right behind the data.
      if (crc32(0L, reinterpret_cast<const Bytef*>(typed.data()),
                static_cast<uInt>(typed.size())) != be32(b, at + 8 + length))
        return false;
      // IHDR has to come before IDAT, because the expected size of the image data is computed from
      // this width and height.
      if (type == "IHDR" && length == 13) {
        width = be32(data, 0);
        height = be32(data, 4);
      } else if (type == "IDAT") {
        // Each row is one filter byte plus three bytes per pixel, so 100 by 50 pixels make 50 *
        // 301 = 15050 bytes. Every IDAT is inflated by itself, so the check accepts only pictures
        // whose image data sits in one chunk. The widening to size_t comes before the
        // multiplication, which could overflow 32 bits.
        std::string rows(size_t{height} * (1 + 3 * size_t{width}), '\0');
        uLongf inflated = rows.size();
        // inflated goes in as the capacity and comes out as the size produced. Too much data makes
        // uncompress fail; too little is caught by the comparison after it.
        if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &inflated,
                       reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK ||
            inflated != rows.size())
          return false;
      }
      at += 12 + length;
      // IEND must end exactly at the end of the file, so trailing bytes fail.
      if (type == "IEND")
        return at == b.size();
    }
    return false;
  }
  // Checks the signature and the closing 0x3B only. back() needs a non-empty string, which the
  // signature test before it guarantees.
  if (format == "gif")
    return b.compare(0, 6, "GIF89a") == 0 && b.back() == '\x3B';
  // Offset 2 holds the file size and offset 10 the start of the pixels: 54 is the 14-byte file
  // header plus a 40-byte info header, with no palette between.
  if (format == "bmp")
    return b.compare(0, 2, "BM") == 0 && le32(b, 2) == b.size() && le32(b, 10) == 54;
  // An unknown format name fails, so a misspelt table entry cannot pass unnoticed.
  return false;
}

// All tests share one process started without options, so counters and the turns of the flaky
// picture live on from one test to the next.
class PictureHostsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { market_ = std::make_unique<MarketProcess>(); }
  static void TearDownTestSuite() { market_.reset(); }
  static std::string url(const std::string& host, const std::string& path) {
    return market_->host_url(host) + path;
  }
  static std::unique_ptr<MarketProcess> market_;
};
std::unique_ptr<MarketProcess> PictureHostsTest::market_;

TEST_F(PictureHostsTest, PicturesAreRealFilesOfTheirTypeAndSize) {
  ASSERT_TRUE(market_->running());
  const struct {
    std::string host, path, format, content_type;
  } cases[] = {
      {"img.taobao.localhost", "/imgextra/i1/600000000014_d1.jpg", "jpg", "image/jpeg"},
      {"img.cn.localhost", "/imgextra/i2/600000000014_d2.png", "png", "image/png"},
      {"img.taobao.localhost", "/imgextra/i3/600000000014_d3.bmp", "bmp", "image/bmp"},
      {"img.cn.localhost", "/imgextra/i4/600000000014_d4.gif", "gif", "image/gif"},
      {"cbu.localhost", "/img/ibank/600000000001_1.jpg", "jpg", "image/jpeg"},
      {"cbu.localhost", "/img/ibank/600000000001_3.png", "png", "image/png"},
      {"cbu.localhost", "/img/ibank/sku/600000000001_2.jpg", "jpg", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + c.path);
    const auto got = http_get(url(c.host, c.path));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.content_type, c.content_type);
    // The allowed range is 20480 to 204800 bytes, both ends included.
    EXPECT_GE(got.body.size(), 20u * 1024);
    EXPECT_LE(got.body.size(), 200u * 1024);
    EXPECT_TRUE(well_formed(got.body, c.format));
    // The same picture twice: the same bytes.
    EXPECT_EQ(http_get(url(c.host, c.path)).body, got.body);
  }
}

TEST_F(PictureHostsTest, MissingPicturesAndUnknownPathsAre404) {
  // The explicit std::string elements let the loop bind references to strings; bare literals would
  // make a list of pointers.
  for (const std::string& path : {std::string("/imgextra/missing/600000000012_a.jpg"),
                                  std::string("/imgextra/missing/600000000012_b.jpg"),
                                  std::string("/imgextra/i1/no-such-picture.jpg")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(http_get(url("img.cn.localhost", path)).status, 404);
  }
  // A picture belongs to its host only.
  EXPECT_EQ(http_get(url("img.cn.localhost", "/imgextra/i1/600000000014_d1.jpg")).status, 404);
}

TEST_F(PictureHostsTest, ErrorPageComesWithStatus200) {
  // The status says success although the body is an HTML page, so a client has to look at the
  // content to notice.
  const auto got = http_get(url("img.cn.localhost", "/imgextra/error/600000000011_d1.jpg"));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body.rfind("<!DOCTYPE", 0), 0u);
}

TEST_F(PictureHostsTest, FlakyPictureFailsOnceThenWorks) {
  const std::string flaky = url("img.cn.localhost", "/imgextra/flaky/600000000009_d1.jpg");
  // The turns are counted in the shared process, so a request for this picture in another test
  // could shift them and make this first one succeed.
  const auto first = http_get(flaky);
  EXPECT_EQ(first.status, 503);
  EXPECT_TRUE(first.body.empty());
  const auto second = http_get(flaky);
  EXPECT_EQ(second.status, 200);
  EXPECT_TRUE(well_formed(second.body, "jpg"));
  // And so on: every odd-numbered request fails.
  EXPECT_EQ(http_get(flaky).status, 503);
  EXPECT_EQ(http_get(flaky).status, 200);
  EXPECT_EQ(http_get(flaky).status, 503);
  // A reset starts the turns afresh: the next request fails again.
  ASSERT_TRUE(market_->reset_stats());
  EXPECT_EQ(http_get(flaky).status, 503);
  EXPECT_EQ(http_get(flaky).status, 200);
}

TEST_F(PictureHostsTest, SizeQueryMustArriveWithPlainAmpersand) {
  const std::string base = url("img.cn.localhost", "/imgextra/i5/600000000013_d1.jpg");
  EXPECT_EQ(http_get(base + "?w=750&h=750").status, 200);
  // An address copied from HTML without decoding the entity would name its second parameter
  // "amp;h", and the server is expected to refuse it.
  EXPECT_EQ(http_get(base + "?w=750&amp;h=750").status, 400);
}

TEST_F(PictureHostsTest, ChinesePathAnswersOnlyWhenPercentEncodedInGbk) {
  const auto before = market_->stats();
  // Each segment is encoded by itself, so the slashes and the extension stay plain.
  const std::string gbk_path = "/imgextra/" + percent_encode_gbk("宝贝图片") + "/" +
                               percent_encode_gbk("红色连衣裙") + ".jpg";
  const auto got = http_get(url("img.cn.localhost", gbk_path));
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(well_formed(got.body, "jpg"));

  // The same characters as UTF-8, percent-encoded and raw.
  std::string utf8_encoded;
  // Only bytes from 0x80 up are escaped, so the first character becomes %E5%AE%9D. The loop
  // variable is unsigned, as otherwise that comparison would not hold for them where char is
  // signed.
  for (unsigned char c : std::string("/imgextra/宝贝图片/红色连衣裙.jpg")) {
    // A percent sign, two digits and the terminating zero.
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, c >= 0x80 ? "%%%02X" : "%c", c);
    utf8_encoded += buffer;
  }
  EXPECT_EQ(http_get(url("img.cn.localhost", utf8_encoded)).status, 404);
  // Only success is ruled out for raw bytes; which error comes back is left open.
  EXPECT_NE(http_get(url("img.cn.localhost", "/imgextra/宝贝图片/红色连衣裙.jpg")).status, 200);

  const auto after = market_->stats();
  EXPECT_EQ(after.count("img.cn.localhost", gbk_path) - before.count("img.cn.localhost", gbk_path),
            1);
  // All three requests count as picture requests, the two refused ones included, but only the GBK
  // one as served.
  EXPECT_EQ(after.number("picture_requests") - before.number("picture_requests"), 3);
  EXPECT_EQ(after.number("pictures_served") - before.number("pictures_served"), 1);
}

TEST_F(PictureHostsTest, OfferPagesHoldIdAndTitle) {
  const struct {
    std::string url;
    std::string id;
    // The title as it stands in the page source, so HTML entities stay escaped.
    std::string title;
    // The page writes its title tag with a blank before the closing bracket; a search for the
    // plain tag must then find nothing.
    bool blank_title_tag;
    bool utf8;
  } cases[] = {
      {url("detail.localhost", "/offer/600000000001.html"), "600000000001",
       "不锈钢保温杯 500ml 商务礼品", false, false},
      {url("detail.localhost", "/offer/600000000015.html"), "600000000015", "家用玻璃水杯 6只装",
       true, false},
      {url("detail.localhost", "/offer/600000000006.html"), "600000000006",
       "复古台灯 &lt;北欧风&gt; &quot;Nordic&quot; 款&amp;灯罩?", false, false},
      {url("item.taobao.localhost", "/item.htm?id=600000000002"), "600000000002",
       "纯棉碎花连衣裙 夏季新款", false, false},
      {url("detail.tmall.localhost", "/item.htm?id=600000000003"), "600000000003",
       "陶瓷茶具套装 12头", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto got = http_get(c.url);
    ASSERT_EQ(got.status, 200);
    // The expected texts are UTF-8 literals, so a GBK page is converted before anything is
    // compared.
    const std::string page = c.utf8 ? got.body : gbk_to_utf8(got.body);
    EXPECT_EQ(contains(page, "charset=utf-8"), c.utf8);
    EXPECT_EQ(find_between(page, "offer_id:\"", "\","), c.id);
    EXPECT_EQ(find_between(page, "<title>", "</title>"), c.blank_title_tag ? "" : c.title);
    EXPECT_EQ(find_between(page, "<title >", "</title>"), c.blank_title_tag ? c.title : "");
  }
  EXPECT_EQ(http_get(url("detail.localhost", "/offer/600000000099.html")).status, 404);
  // The name still reaches the same process, which has to refuse a host it does not serve.
  EXPECT_EQ(http_get(url("no-such-host.localhost", "/")).status, 404);
}

} // namespace
} // namespace kestrani::test
