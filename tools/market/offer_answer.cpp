/*
 * Writes the gateway's XML answers for offers and errors. offer_answer() walks the list from
 * offer_fields(), has write_field() append each requested field to one UTF-8 string, and at the
 * end puts that string into the encoding the offer calls for. The field list and the branches of
 * write_field() belong together: the list decides the order, the branches the content. Apart from
 * that constant list, nothing is kept between calls.
 */
#include "market/offer_answer.h"

#include "core/codepage.h"
#include "core/text.h"
#include "market/pages.h"

#include <algorithm>

namespace kestrani::market {

namespace {

// The text is escaped but the name is written as it stands, so "5' cable" under the name unit
// becomes <unit>5&apos; cable</unit>. Text that already holds markup must not go through here, or
// its tags would arrive as plain characters.
void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  out += xml_escape(text);
  out += "</";
  out += name;
  out += '>';
}

// The text goes in unescaped, which lets a description keep its HTML readable. It must not contain
// the sequence ]]>, since that ends the section.
void cdata_element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += "><![CDATA[";
  out += text;
  out += "]]></";
  out += name;
  out += '>';
}

// Writes the fields of one variant that can be ordered; used both for entries without children and
// for the children themselves.
void sku_fields(std::string& out, const SkuEntry& entry) {
  element(out, "fid", entry.fid);
  element(out, "value", entry.value);
  element(out, "specId", entry.spec_id);
  // A missing price leaves the element out altogether instead of writing an empty one, so a reader
  // can tell "no own price" from a value.
  if (entry.price)
    element(out, "price", *entry.price);
  if (entry.retail_price)
    element(out, "retailPrice", *entry.retail_price);
  element(out, "canBookCount", entry.can_book);
  element(out, "saleCount", entry.sale_count);
}

// A date in the gateway's form, fixed per offer so answers stay identical.
std::string gmt(const Offer& offer, int day) {
  // The last digit of the id shifts the date, and the remainder keeps the day between 1 and 28.
  // For an id ending in 7, an offset of 0 gives 1 + 7 = 8 and an offset of 20 gives 1 + 27 = 28.
  // The id must not be empty and must end in a digit.
  const int d = 1 + (day + static_cast<int>(offer.id.back() - '0')) % 28;
  std::string text = "202403";
  // Writes the day with two digits: 8 becomes "08", and the whole text "20240308103000000+0800".
  text += static_cast<char>('0' + d / 10);
  text += static_cast<char>('0' + d % 10);
  return text + "103000000+0800";
}

// Appends one field in the shape the gateway gives it: a plain element, nested markup, or a run of
// repeated elements. A name without a branch appends nothing and raises no error, so a field added
// to offer_fields() needs a branch here as well.
void write_field(std::string& out, const Catalogue& catalogue, const Offer& offer,
                 std::string_view field) {
  if (field == "offerId")
    element(out, field, offer.id);
  else if (field == "isPrivate")
    element(out, field, "false");
  else if (field == "privateProperties")
    out += "<privateProperties><isPriceAuthOffer>false</isPriceAuthOffer>"
           "<isPicAuthOffer>false</isPicAuthOffer></privateProperties>";
  else if (field == "detailsUrl")
    element(out, field, catalogue.address(kDetailHost, "/offer/" + offer.id + ".html"));
  else if (field == "type")
    element(out, field, "SALE");
  else if (field == "tradeType")
    element(out, field, "1");
  else if (field == "postCategryId")
    element(out, field, offer.post_category);
  else if (field == "offerStatus")
    element(out, field, "published");
  else if (field == "memberId")
    element(out, field, offer.member_id);
  else if (field == "subject")
    offer.title_in_cdata ? cdata_element(out, field, offer.title)
                         : element(out, field, offer.title);
  else if (field == "details")
    offer.description_form == DescriptionForm::cdata ? cdata_element(out, field, offer.description)
                                                     : element(out, field, offer.description);
  else if (field == "qualityLevel")
    element(out, field, "2");
  else if (field == "imageList")
    for (const auto& image : offer.images) {
      // Lists have no element around them: three pictures give three imageList elements side by
      // side, and an offer without pictures gives none. Features, price ranges and variants follow
      // the same pattern.
      out += "<imageList>";
      element(out, "originalImageURI", image);
      out += "</imageList>";
    }
  else if (field == "productFeatureList")
    for (const auto& [fid, value] : offer.features) {
      out += "<productFeatureList>";
      element(out, "fid", fid);
      element(out, "value", value);
      out += "</productFeatureList>";
    }
  else if (field == "isOfferSupportOnlineTrade")
    element(out, field, "true");
  else if (field == "tradingType")
    element(out, field, "1");
  else if (field == "isSupportMix")
    element(out, field, "true");
  else if (field == "unit")
    element(out, field, offer.unit);
  else if (field == "priceUnit")
    element(out, field, "元");
  else if (field == "amount")
    element(out, field, offer.amount);
  else if (field == "amountOnSale")
    element(out, field, offer.amount_on_sale);
  else if (field == "saledCount")
    element(out, field, offer.saled_count);
  else if (field == "retailPrice" || field == "unitPrice") {
    // The outer tags are written by hand because element() would escape the two elements inside.
    // The retail price and the unit price share this shape and differ in their name and in the
    // amount chosen below.
    out += '<';
    out += field;
    out += '>';
    element(out, "amount", field == "retailPrice" ? offer.retail_price : offer.listing_price);
    element(out, "currencyCode", "CNY");
    out += "</";
    out += field;
    out += '>';
  } else if (field == "priceRanges")
    for (const auto& [range, price] : offer.price_ranges) {
      out += "<priceRanges>";
      element(out, "range", range);
      element(out, "price", price);
      out += "</priceRanges>";
    }
  else if (field == "termOfferProcess")
    element(out, field, offer.term);
  else if (field == "freightTemplateId")
    element(out, field, offer.freight_template);
  else if (field == "sendGoodsId")
    element(out, field, offer.send_goods);
  else if (field == "productUnitWeight")
    element(out, field, offer.unit_weight);
  else if (field == "freightType")
    element(out, field, "T");
  else if (field == "isSkuOffer" || field == "isSkuTradeSupported")
    element(out, field, offer.skus.empty() ? "false" : "true");
  else if (field == "skuArray")
    for (const auto& entry : offer.skus) {
      out += "<skuArray>";
      // An entry has one of two shapes. Without children it is itself a variant and carries price
      // and stock. With children, say one colour in two sizes, it carries just its own fid and
      // value, followed by two children elements that each hold the price and stock of a size.
      if (entry.children.empty()) {
        sku_fields(out, entry);
      } else {
        element(out, "fid", entry.fid);
        element(out, "value", entry.value);
        for (const auto& child : entry.children) {
          out += "<children>";
          sku_fields(out, child);
          out += "</children>";
        }
      }
      out += "</skuArray>";
    }
  else if (field == "gmtCreate")
    element(out, field, gmt(offer, 0));
  else if (field == "gmtModified")
    element(out, field, gmt(offer, 3));
  else if (field == "gmtLastRepost")
    element(out, field, gmt(offer, 5));
  else if (field == "gmtApproved")
    element(out, field, gmt(offer, 1));
  else if (field == "gmtExpire")
    element(out, field, gmt(offer, 20));
  else if (field == "skuPics" && !offer.sku_pictures.empty()) {
    // Unlike the other lists, this one has a single outer element around its items. An offer
    // without variant pictures fails the condition above and gets no element, not an empty one.
    out += "<skuPics>";
    for (const auto& [name, address] : offer.sku_pictures) {
      out += "<3216>";
      // The first half of the pair becomes the tag itself and the address its text, so the first
      // half has to be usable as an element name.
      element(out, name, address);
      out += "</3216>";
    }
    out += "</skuPics>";
  }
}

} // namespace

// The order here is the order of the elements in every offer answer. The list is built once, on
// the first call, which C++ makes safe across threads, and the returned reference stays valid
// until the program ends.
const std::vector<std::string>& offer_fields() {
  static const std::vector<std::string> fields = {"offerId",
                                                  "isPrivate",
                                                  "privateProperties",
                                                  "detailsUrl",
                                                  "type",
                                                  "tradeType",
                                                  "postCategryId",
                                                  "offerStatus",
                                                  "memberId",
                                                  "subject",
                                                  "details",
                                                  "qualityLevel",
                                                  "imageList",
                                                  "productFeatureList",
                                                  "isOfferSupportOnlineTrade",
                                                  "tradingType",
                                                  "isSupportMix",
                                                  "unit",
                                                  "priceUnit",
                                                  "amount",
                                                  "amountOnSale",
                                                  "saledCount",
                                                  "retailPrice",
                                                  "unitPrice",
                                                  "priceRanges",
                                                  "termOfferProcess",
                                                  "freightTemplateId",
                                                  "sendGoodsId",
                                                  "productUnitWeight",
                                                  "freightType",
                                                  "isSkuOffer",
                                                  "isSkuTradeSupported",
                                                  "skuArray",
                                                  "gmtCreate",
                                                  "gmtModified",
                                                  "gmtLastRepost",
                                                  "gmtApproved",
                                                  "gmtExpire",
                                                  "skuPics"};
  return fields;
}

// The apostrophes are replaced last. Done first, the ampersand of each &apos; would be escaped
// again by html_escape() and readers would see the entity's text.
std::string xml_escape(std::string_view text) {
  // The page escaping leaves apostrophes alone; XML attributes may use them as quotes.
  return replace_all(html_escape(text), "'", "&apos;");
}

// The offer is written in full as UTF-8 first; the encoding matters only once the body is
// complete, so write_field() need not know about it.
XmlAnswer offer_answer(const Catalogue& catalogue, const Offer& offer,
                       const std::vector<std::string>& fields) {
  std::string body = "<rsp><Responses><Response><Result><success>true</success><total>1</total>"
                     "<result><toReturn>";
  // Walking the full list instead of the caller's fixes the order and drops repeats and unknown
  // names: a request for "subject", "offerId", "subject" gives offerId and then subject, once
  // each. An empty request gives an empty toReturn element.
  for (const auto& field : offer_fields())
    if (std::find(fields.begin(), fields.end(), field) != fields.end())
      write_field(body, catalogue, offer, field);
  body += "</toReturn></result></Result></Response></Responses></rsp>";

  switch (offer.encoding) {
  case AnswerEncoding::gbk_declared:
    // The declaration is plain ASCII, which has the same bytes in GBK, so it can be joined to the
    // converted body without converting it too. It names gb2312 while the header names GBK; GBK
    // contains GB2312, and the bytes are GBK.
    return {"<?xml version=\"1.0\" encoding=\"gb2312\"?>" + utf8_to_gbk(body),
            "text/xml;charset=GBK"};
  case AnswerEncoding::utf8_undeclared:
    // Neither the document nor the header names an encoding here, so a reader has to fall back on
    // the XML default, which is UTF-8.
    return {body, "text/xml"};
  case AnswerEncoding::utf8_declared:
    break;
  }
  // Standing after the switch, this also ends the function for a value that matches no case.
  return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, "text/xml;charset=UTF-8"};
}

// Errors are sent as declared UTF-8 whatever encoding the offers use. The number and the short
// name go into separate elements, and the message is escaped, so it may quote text from the
// request. The HTTP status is not part of the result; the caller chooses it.
XmlAnswer error_answer(int code, std::string_view error_code, std::string_view message) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><error_response>";
  element(body, "code", std::to_string(code));
  element(body, "error_code", error_code);
  element(body, "msg", message);
  body += "</error_response>";
  return {body, "text/xml;charset=UTF-8"};
}

} // namespace kestrani::market
