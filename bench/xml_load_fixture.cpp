/*
 * Builds one large XML answer by appending to a single string: the offer's head fields, price
 * ranges, skus and images in fixed numbers, then features and description paragraphs until a size
 * is reached. The varying words and numbers are drawn from one generator that starts afresh in
 * each call. The order of the draws therefore decides the bytes: one draw added or moved changes
 * all the drawn values after it.
 */
#include "xml_load_fixture.h"

#include <cstdint>
#include <string_view>

namespace kestrani::bench {
namespace {

// A small fixed generator: the document must not change between runs.
class Sequence {
public:
  uint32_t next() {
    // Unsigned arithmetic wraps at 2^32. The low bits of such a generator repeat quickly, so the
    // shift drops eight of them and a draw stays below 2^24. The first draw from 12345 is 342300.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // N comes from the array itself, so the index stays in range: 342300 % 12 is 0, which makes the
  // first word of kWords open the subject.
  template <size_t N> std::string_view pick(const std::string_view (&words)[N]) {
    return words[next() % N];
  }

private:
  uint32_t state_ = 12345;
};

constexpr std::string_view kWords[] = {"夏季", "新款", "女装",   "连衣裙", "纯棉", "宽松",
                                       "韩版", "显瘦", "中长款", "雪纺",   "碎花", "批发"};
constexpr std::string_view kFeatures[] = {"材质", "颜色", "尺码", "风格", "产地", "品牌", "款式"};

// The text goes in unescaped, so a caller must not pass a bare < or &.
void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  out += text;
  out += "</";
  out += name;
  out += '>';
}

} // namespace

std::string make_offer_answer() {
  Sequence seq;
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)";
  out += "\n<rsp><Responses><Response><Result><result><total>1</total><success>true</success>"
         "<toReturn>";
  std::string subject;
  for (int i = 0; i < 6; ++i)
    subject += seq.pick(kWords);
  element(out, "subject", subject);
  element(out, "offerId", "528491035627");
  element(out, "unit", "件");
  element(out, "amount", "99999");
  out += "<priceRanges>";
  for (int i = 0; i < 3; ++i) {
    out += "<priceRange>";
    element(out, "startQuantity", std::to_string(2 + i * 10));
    element(out, "price", std::to_string(30 - i) + ".50");
    out += "</priceRange>";
  }
  out += "</priceRanges><skuInfos>";
  // The xmltree_load benchmark counts these entries and fails the run unless it finds 30.
  for (int i = 0; i < 30; ++i) {
    out += "<skuInfo><attributes>";
    element(out, "attributeName", "颜色");
    element(out, "attributeValue", std::string(seq.pick(kWords)) + std::to_string(i));
    element(out, "skuImageUrl",
            "http://img.localhost/img/ibank/2024/" + std::to_string(seq.next()) + ".jpg");
    out += "</attributes>";
    element(out, "price", std::to_string(20 + i % 7) + ".00");
    element(out, "amountOnSale", std::to_string(seq.next() % 1000));
    // A draw is below 2^24, so the sum stays under 3,016,777,216 and does not wrap in 32 bits.
    element(out, "skuId", std::to_string(3000000000u + seq.next()));
    element(out, "specId", std::to_string(seq.next()));
    out += "</skuInfo>";
  }
  out += "</skuInfos><imageList>";
  for (int i = 0; i < 200; ++i) {
    out += "<image>";
    element(out, "originalImageURI", "img/ibank/" + std::to_string(seq.next()) + ".jpg");
    element(out, "size310x310ImageURI", "img/ibank/" + std::to_string(seq.next()) + ".310x310.jpg");
    out += "</image>";
  }
  out += "</imageList><productFeatureList>";
  // Many small elements: about 400 KB of them.
  while (out.size() < 470'000) {
    out += "<feature>";
    element(out, "name", seq.pick(kFeatures));
    element(out, "value", seq.pick(kWords));
    element(out, "fid", std::to_string(seq.next() % 100000));
    out += "</feature>";
  }
  out += "</productFeatureList><details>";
  // The description: escaped HTML with Chinese paragraphs and picture links.
  const size_t details_start = out.size();
  // Only the description's own bytes count here, while the feature loop above measures the whole
  // document. The size is tested between paragraphs, so the last one is whole.
  while (out.size() - details_start < 500'000) {
    out += "&lt;p style=&quot;text-align:center;&quot;&gt;";
    for (int i = 0; i < 8; ++i)
      out += seq.pick(kWords);
    out += "&lt;img src=&quot;http://img.localhost/img/ibank/" + std::to_string(seq.next()) +
           ".jpg&quot; alt=&quot;&quot;/&gt;&lt;/p&gt;\n";
  }
  out += "</details></toReturn></result></Result></Response></Responses></rsp>\n";
  return out;
}

} // namespace kestrani::bench
