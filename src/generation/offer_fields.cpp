/*
 * Fills a worker's row from the parsed answer, writing nested objects as text with doubled quotes.
 * map_offer_fields runs the builders in turn on one shared tree. Those of the business layout read
 * the first of a repeated element, delete it and go on with the next, so the tree itself is their
 * cursor and the lists are used up afterwards. The other layout only reads from the tree.
 */
#include "generation/offer_fields.h"

#include "core/text.h"
#include "generation/run_log.h"

namespace kestrani {
namespace {

constexpr std::string_view kRoot = "rsp/Responses/Response/Result/result/toReturn/";

// kRoot already ends in a slash, so relative must begin without one.
std::string at(std::string_view relative) {
  return std::string(kRoot) + std::string(relative);
}

// Values from the answer go into the objects' stored form, where every quote
// of their content is doubled; a raw quote would break the object and the field.
std::string stored(std::string_view value) {
  return replace_all(value, "\"", "\"\"");
}

// Sku prices are written without quotes around them, where an empty text would leave a key with no
// value.
std::string or_zero_price(std::string value) {
  return value.empty() ? std::string("0.0000") : value;
}

bool has_children(const XmlTree& xml, std::string_view path) {
  return xml.child_count(path) > 0;
}

// Puts the listed features first, each with a trailing comma, then three fixed keys that are
// written even when the list is empty; the last has no comma, as the brace follows it.
// price_ranges receives the range text as it is, while key 4341 holds the same text in stored
// form.
std::string features_text(XmlTree& xml, std::string& price_ranges, const PriceRules& prices) {
  std::string f;
  while (has_children(xml, at("productFeatureList"))) {
    f += "\"\"" + stored(xml.get_text(at("productFeatureList/fid"))) + "\"\":\"\"" +
         stored(xml.get_text(at("productFeatureList/value"))) + "\"\",";
    // After a failed delete the same element would still be first and the loop would never end, so
    // it is left here.
    if (!xml.delete_node(at("productFeatureList")))
      break;
  }
  std::string p;
  while (has_children(xml, at("priceRanges"))) {
    const std::string range = xml.get_text(at("priceRanges/range"));
    // The lower bound of the range: "10-99" gives 10. When nothing is found before a dash, as in
    // "≥100", the text after the last "≥" is taken, giving 100.
    std::string low = text_before_first(range, "-");
    if (low.empty())
      low = text_after_last(range, "≥");
    p += low + ",," + apply_price_rules(xml.get_text(at("priceRanges/price")), prices) + ";";
    if (!xml.delete_node(at("priceRanges")))
      break;
  }
  price_ranges = p;
  f += "\"\"4341\"\":\"\"" + stored(p) + "\"\",";
  f += "\"\"1459\"\":\"\"" + stored(xml.get_text(at("unit"))) + "\"\",";
  f += "\"\"8021\"\":\"\"" +
       stored(apply_price_rules(xml.get_text(at("retailPrice/amount")), prices)) + "\"\"";
  return "{" + f + "}";
}

// base must end in a slash, since the field names are appended to it directly. The zero price
// stands in for an empty result of the price rules, so it is never marked up itself.
std::string sku_entry(const std::string& attributes, const XmlTree& xml, std::string_view base,
                      const PriceRules& prices) {
  const std::string b(base);
  return "{\"\"specAttributes\"\":{" + attributes + "},\"\"specId\"\":\"\"" +
         stored(xml.get_text(b + "specId")) + "\"\",\"\"price\"\":" +
         stored(or_zero_price(apply_price_rules(xml.get_text(b + "price"), prices))) +
         ",\"\"retailPrice\"\":" +
         stored(or_zero_price(apply_price_rules(xml.get_text(b + "retailPrice"), prices))) +
         ",\"\"amountOnSale\"\":" + stored(xml.get_text(b + "canBookCount")) +
         ",\"\"saleCount\"\":" + stored(xml.get_text(b + "saleCount")) + "},";
}

std::string attribute_pair(const XmlTree& xml, const std::string& fid_path,
                           const std::string& value_path) {
  return "\"\"" + stored(xml.get_text(fid_path)) + "\"\":\"\"" + stored(xml.get_text(value_path)) +
         "\"\"";
}

// Handles two shapes of skuArray. One with children gives an entry per child, pairing the parent's
// attribute with the child's: a colour with two sizes gives two entries that repeat the colour.
// One with a saleCount of its own gives an entry with the single attribute.
std::string sku_array_text(XmlTree& xml, const PriceRules& prices) {
  std::string s;
  while (has_children(xml, at("skuArray"))) {
    while (has_children(xml, at("skuArray/children"))) {
      const std::string attributes =
          attribute_pair(xml, at("skuArray/fid"), at("skuArray/value")) + "," +
          attribute_pair(xml, at("skuArray/children/fid"), at("skuArray/children/value"));
      s += sku_entry(attributes, xml, at("skuArray/children/"), prices);
      if (!xml.delete_node(at("skuArray/children")))
        break;
    }
    while (!xml.get_text(at("skuArray/saleCount")).empty()) {
      const std::string attributes = attribute_pair(xml, at("skuArray/fid"), at("skuArray/value"));
      s += sku_entry(attributes, xml, at("skuArray/"), prices);
      // Deleting saleCount is what ends this loop, while fid and value stay readable until the
      // whole skuArray goes.
      if (!xml.delete_node(at("skuArray/saleCount")))
        break;
    }
    if (!xml.delete_node(at("skuArray")))
      break;
  }
  return "[" + s + "]";
}

std::string sku_pics_text(XmlTree& xml) {
  std::string q;
  while (has_children(xml, at("skuPics/3216"))) {
    std::vector<std::string> names;
    // The key is the name of the picture element's first child and the value is that child's text.
    // Reading goes by position and deleting by name, which relies on 3216 being the first child of
    // skuPics.
    xml.child_names(at("skuPics/@1"), names);
    const std::string name = names.empty() ? std::string() : names.front();
    q +=
        "{\"\"" + stored(name) + "\"\":\"\"" + stored(xml.get_text(at("skuPics/@1/@1"))) + "\"\"},";
    if (!xml.delete_node(at("skuPics/3216")))
      break;
  }
  return "{\"\"3216\"\":[" + q + "]}";
}

// The sku text of an item.get answer. offer.get answers have no such element,
// so for them it is ";".
std::string sku_props_text(const XmlTree& xml) {
  const int n = xml.child_count("item_get_response/item/skus");
  std::string k;
  for (int i = 1; i <= n; ++i) {
    // Walks from the last sku to the first and puts each in front of the text so far, which keeps
    // the answer's order. Two skus A and B give "B;", then "A;B;", and "A;B;;" on return.
    const std::string base = "item_get_response/item/skus/@" + std::to_string(n + 1 - i) + "/";
    k = trim(xml.get_text(base + "price") + ":" + xml.get_text(base + "quantity") + ":" +
             xml.get_text(base + "outer_id") + ":" + xml.get_text(base + "properties") + ";" + k);
  }
  return k + ";";
}

} // namespace

std::string clean_title(std::string_view subject) {
  // The whole entity has to go before the bare "amp;", or its "&" would be left behind. The second
  // step catches doubly escaped text: "&amp;amp;" becomes " amp;" and then a single blank.
  std::string t = replace_all(subject, "&amp;", " ");
  replace_in_place(t, "amp;", "");
  replace_in_place(t, "&apos;", "'");
  for (std::string_view c : {"*", "|", "<", ">", "?"})
    replace_in_place(t, c, " ");
  return t;
}

void map_offer_fields(WorkerContext& w, int package_type, const RunEnvironment& env,
                      const PriceRules& prices) {
  env.log("线程：" + std::to_string(w.worker_number) + "  开始获取 第：" +
          item_position(w.item_number, env.total) + " 个宝贝   基本信息！\r\n");
  XmlTree& xml = w.xml;
  OfferRow& row = w.row;
  row.title = clean_title(xml.get_text(at("subject")));
  row.amount = xml.get_text(at("amount"));
  row.product_unit_weight = xml.get_text(at("productUnitWeight"));
  if (package_layout(package_type) == kBusinessPackage) {
    // Also sets row.price_ranges, through the reference it is passed.
    row.features = features_text(xml, row.price_ranges, prices);
    row.sku_array = sku_array_text(xml, prices);
    row.sku_pics = sku_pics_text(xml);
    row.amount_on_sale = xml.get_text(at("amountOnSale"));
    row.post_categry_id = xml.get_text(at("postCategryId"));
    row.send_goods_id = xml.get_text(at("sendGoodsId"));
    row.freight_template_id = xml.get_text(at("freightTemplateId"));
    row.term_offer_process = xml.get_text(at("termOfferProcess"));
  } else {
    row.sku_props = sku_props_text(xml);
    row.retail_price = apply_price_rules(xml.get_text(at("retailPrice/amount")), prices);
  }
  env.log("线程：" + std::to_string(w.worker_number) + "  获取成功 第：" +
          item_position(w.item_number, env.total) + " 个宝贝   基本信息！\r\n");
}

} // namespace kestrani
