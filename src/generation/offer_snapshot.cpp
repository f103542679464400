/*
 * Turns an offer.get answer into a record of title, prices, stock and pictures that can be
 * compared, and keeps that record as text. read_offer_snapshot picks the values out of the answer
 * by path; encode_snapshot writes them as lines below a fixed first line, and decode_snapshot
 * reads such a text back. Encoding and decoding must change together: a snapshot comes back equal
 * because each value is escaped before the tabs and line breaks that give the text its structure
 * are added.
 */
#include "generation/offer_snapshot.h"

#include "core/text.h"
#include "generation/main_pictures.h"

namespace kestrani {
namespace {

constexpr std::string_view kOffer = "rsp/Responses/Response/Result/result/toReturn";

std::string at(std::string_view relative) {
  return std::string(kOffer) + "/" + std::string(relative);
}

// An element's text as the supplier wrote it: a CDATA section's content, or
// the text with the five XML entities decoded.
std::string plain_text(const std::string& text) {
  constexpr std::string_view kOpen = "<![CDATA[";
  constexpr std::string_view kClose = "]]>";
  // Both marks must fit without overlapping before the length between them is computed. Entities
  // inside a CDATA section are literal text and stay undecoded.
  if (text.size() >= kOpen.size() + kClose.size() && text.compare(0, kOpen.size(), kOpen) == 0 &&
      text.compare(text.size() - kClose.size(), kClose.size(), kClose) == 0)
    return text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
  std::string out = replace_all(text, "&lt;", "<");
  replace_in_place(out, "&gt;", ">");
  replace_in_place(out, "&quot;", "\"");
  replace_in_place(out, "&apos;", "'");
  // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", whereas
  // decoding it first would make it "<".
  replace_in_place(out, "&amp;", "&");
  return out;
}

// The children of element named name, as paths.
std::vector<std::string> children_named(const XmlTree& xml, const std::string& element,
                                        std::string_view name) {
  std::vector<std::string> paths;
  std::vector<std::string> names;
  if (!xml.child_names(element, names))
    return paths;
  // The path index is 1-based and counts all children, not just the matching ones: subject,
  // skuArray, skuArray give "/@2" and "/@3" for skuArray.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      paths.push_back(element + "/@" + std::to_string(i + 1));
  return paths;
}

SkuSnapshot sku_at(const XmlTree& xml, const std::string& path, std::string name) {
  return SkuSnapshot{std::move(name), xml.get_text(path + "/price"),
                     xml.get_text(path + "/canBookCount")};
}

// The backslash itself is doubled, so a value holding a backslash followed by "t" stays distinct
// from one holding a tab.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// N separators give N + 1 parts, so even an empty text yields one empty part and front() is always
// there. The parts are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// Compared with the whole first line, so a text with another number after the tab is refused.
constexpr std::string_view kMagic = "snapshot\t1";

} // namespace

// Leaves taken empty, as the answer is not asked for a time; a caller that wants one sets it.
std::optional<OfferSnapshot> read_offer_snapshot(const XmlTree& xml) {
  const std::string subject = xml.get_text(at("subject"));
  if (subject.empty())
    return std::nullopt;
  OfferSnapshot s;
  s.title = plain_text(subject);
  s.price = xml.get_text(at("retailPrice/amount"));
  s.amount_on_sale = xml.get_text(at("amountOnSale"));
  for (const std::string& entry : children_named(xml, std::string(kOffer), "skuArray")) {
    const std::string value = plain_text(xml.get_text(entry + "/value"));
    const auto children = children_named(xml, entry, "children");
    // An entry with children is only a group: "红色" with children "M" and "L" gives "红色/M" and
    // "红色/L", and no sku for "红色" alone.
    if (children.empty()) {
      s.skus.push_back(sku_at(xml, entry, value));
      continue;
    }
    for (const std::string& child : children)
      s.skus.push_back(
          sku_at(xml, child, value + "/" + plain_text(xml.get_text(child + "/value"))));
  }
  s.pictures = main_picture_addresses(xml);
  return s;
}

std::string encode_snapshot(const OfferSnapshot& s) {
  std::string text(kMagic);
  auto line = [&text](std::string_view name, std::initializer_list<std::string_view> values) {
    text += '\n';
    text += name;
    for (std::string_view value : values) {
      text += '\t';
      text += escaped(value);
    }
  };
  line("title", {s.title});
  line("price", {s.price});
  line("stock", {s.amount_on_sale});
  line("taken", {s.taken});
  for (const SkuSnapshot& sku : s.skus)
    line("sku", {sku.name, sku.price, sku.stock});
  for (const std::string& picture : s.pictures)
    line("picture", {picture});
  return text;
}

std::optional<OfferSnapshot> decode_snapshot(std::string_view text) {
  const auto lines = split(text, '\n');
  if (lines.empty() || lines.front() != kMagic)
    return std::nullopt;
  OfferSnapshot s;
  // Lines may come in any order, and a repeated single value replaces the earlier one. An unknown
  // name or a wrong number of values refuses the whole text, and so does a trailing line break,
  // which leaves an empty last line.
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto parts = split(lines[i], '\t');
    const std::string_view name = parts.front();
    if (parts.size() == 2 && name == "title")
      s.title = unescaped(parts[1]);
    else if (parts.size() == 2 && name == "price")
      s.price = unescaped(parts[1]);
    else if (parts.size() == 2 && name == "stock")
      s.amount_on_sale = unescaped(parts[1]);
    else if (parts.size() == 2 && name == "taken")
      s.taken = unescaped(parts[1]);
    else if (parts.size() == 2 && name == "picture")
      s.pictures.push_back(unescaped(parts[1]));
    else if (parts.size() == 4 && name == "sku")
      s.skus.push_back({unescaped(parts[1]), unescaped(parts[2]), unescaped(parts[3])});
    else
      return std::nullopt;
  }
  return s;
}

std::string sku_state_text(const SkuSnapshot& sku) {
  return sku.name + " 价格" + sku.price + " 库存" + sku.stock;
}

} // namespace kestrani
