// Parsing bytes into an XmlTree: encoding, CDATA extraction, cutting the text
// into pieces at "<", and building the element table from the pieces.

#include "xml/xml_tree.h"

#include "core/codepage.h"
#include "core/text.h"
#include "core/utf8.h"
#include "xml/byte_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

namespace kestrani {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kTokenDraws = 100;

// The memory a loaded tree may take, counted as below: this many times the
// text's bytes, plus a fixed allowance for small documents. A text whose tree
// would take more (millions of empty elements or attributes: each costs a
// table entry far larger than its few bytes of text) is refused as a bad
// document rather than allowed to take gigabytes.
constexpr size_t kTreeBytesPerTextByte = 6;
constexpr size_t kTreeBytesAllowance = 1u << 20;

// What a string costs beyond its own object: nothing while it fits inline,
// else its buffer and the allocator's header.
size_t heap_bytes(const std::string& text) {
  constexpr size_t kInline = 15;
  constexpr size_t kAllocatorHeader = 16;
  return text.capacity() > kInline ? text.capacity() + 1 + kAllocatorHeader : 0;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (!is_space(c))
      return false;
  }
  return true;
}

// The declared encoding: the text between the first "encoding" (any letter
// case) and the next "?>", without "=" and quotes, trimmed and lower-cased.
// nullopt when the data never says "encoding".
std::optional<std::string> declared_encoding(std::string_view data) {
  constexpr std::string_view kWord = "encoding";
  size_t at = find_nocase(data, kWord);
  if (at == std::string_view::npos)
    return std::nullopt;
  size_t from = at + kWord.size();
  size_t end = data.find("?>", from);
  std::string value;
  if (end != std::string_view::npos) {
    for (char c : data.substr(from, end - from)) {
      // Single quotes are legal XML quoting too; leaving them in would turn a
      // declared utf-8 document into an undeclared one.
      if (c != '=' && c != '"' && c != '\'')
        value.push_back(c);
    }
  }
  size_t first = 0;
  size_t last = value.size();
  while (first < last && is_space(value[first]))
    ++first;
  while (last > first && is_space(value[last - 1]))
    --last;
  return to_lower_ascii(std::string_view(value).substr(first, last - first));
}

// "@" and five capital letters that do not occur in data; "" when every draw
// occurs (practically never).
std::string choose_cdata_token(std::string_view data) {
  thread_local std::minstd_rand engine{std::random_device{}()};
  std::uniform_int_distribution<int> letter('A', 'Z');
  for (int draw = 0; draw < kTokenDraws; ++draw) {
    std::string token = "@";
    for (int i = 0; i < 5; ++i)
      token.push_back(static_cast<char>(letter(engine)));
    if (data.find(token) == std::string_view::npos)
      return token;
  }
  return {};
}

// Position of the next "<![CDATA[" at or after from, or npos. Found by its
// "[", a byte that XML outside CDATA hardly uses.
size_t find_cdata_open(std::string_view text, size_t from) {
  size_t bracket = from + 2;
  while ((bracket = find_byte(text, '[', bracket)) != std::string_view::npos) {
    if (text.substr(bracket - 2, kCdataOpen.size()) == kCdataOpen)
      return bracket - 2;
    ++bracket;
  }
  return std::string_view::npos;
}

// Finds the "<" bytes that cut the document into pieces; with quote_aware a
// double quote toggles a state, starting outside quotes, in which "<" does not cut.
class PieceCutter {
public:
  PieceCutter(std::string_view text, bool quote_aware)
      : text_(text), quote_aware_(quote_aware), next_lt_(text.find('<')),
        next_quote_(text.find('"')) {}

  // The next cutting "<" at or after from; the text's size when there is none.
  size_t next_cut(size_t from) {
    const size_t npos = std::string_view::npos;
    if (!quote_aware_) {
      size_t at = find_byte(text_, '<', from);
      return at == npos ? text_.size() : at;
    }
    size_t pos = from;
    while (true) {
      if (next_quote_ != npos && next_quote_ < pos)
        next_quote_ = find_byte(text_, '"', pos);
      if (in_quotes_) {
        if (next_quote_ == npos)
          return text_.size();
        in_quotes_ = false;
        pos = next_quote_ + 1;
        continue;
      }
      if (next_lt_ != npos && next_lt_ < pos)
        next_lt_ = find_byte(text_, '<', pos);
      if (next_lt_ == npos && next_quote_ == npos)
        return text_.size();
      if (next_quote_ == npos || (next_lt_ != npos && next_lt_ < next_quote_))
        return next_lt_;
      in_quotes_ = true;
      pos = next_quote_ + 1;
    }
  }

private:
  std::string_view text_;
  bool quote_aware_;
  bool in_quotes_ = false;
  // The "<" and the double quote found last; looked up again once passed.
  size_t next_lt_;
  size_t next_quote_;
};

} // namespace

// Builds the element table of an XmlTree from the prepared text (converted to
// UTF-8, CDATA sections replaced by token references).
class XmlLoader {
public:
  XmlLoader(XmlTree& tree, size_t budget) : tree_(tree), budget_(budget) {
    XmlNode document;
    document.name = "文件"; // the pseudo-element under the top level; never stored
    open_.push_back(std::move(document));
  }

  bool add_piece(std::string_view piece);

private:
  bool parse_tag(std::string_view tag, XmlNode& node);
  bool closing_name_matches(std::string_view piece, std::string_view name) const;
  void restore_cdata(std::string& text) const;
  static void add_child(XmlNode& parent, int id) {
    // Room for a few children at once: most parents have several.
    if (parent.children.empty())
      parent.children.reserve(4);
    parent.children.push_back(id);
  }

  // Counts what an element holds beyond its table entry once it is
  // complete; false when the tree has outgrown its budget.
  bool count(const XmlNode& node) {
    heap_ += heap_bytes(node.name) + heap_bytes(node.text) +
             // a child's id in its parent's list, which may hold twice the room
             2 * sizeof(int) + attribute_bytes(node);
    for (const XmlAttribute& attribute : node.attributes)
      heap_ += heap_bytes(attribute.name) + heap_bytes(attribute.value);
    return within_budget(0);
  }
  static size_t attribute_bytes(const XmlNode& node) {
    constexpr size_t kAllocatorHeader = 16;
    const size_t capacity = node.attributes.capacity();
    return capacity == 0 ? 0 : capacity * sizeof(XmlAttribute) + kAllocatorHeader;
  }
  // The table as allocated, what its elements hold, and extra bytes of an
  // element still being read.
  bool within_budget(size_t extra) const {
    return tree_.nodes_.capacity() * sizeof(XmlNode) + heap_ + extra <= budget_;
  }

  XmlTree& tree_;
  const size_t budget_;
  size_t heap_ = 0;
  std::vector<XmlNode> open_;
  std::string scratch_;
};

bool XmlLoader::add_piece(std::string_view piece) {
  if (is_blank(piece) || piece.front() == '?' || piece.front() == '!')
    return true;
  size_t gt = find_last_byte(piece, '>');
  if (gt == std::string_view::npos)
    return false;
  const bool closing = piece.front() == '/';
  const bool self_closing = gt > 0 && piece[gt - 1] == '/';
  // Elements are parsed in place (on the open stack or in the table): a
  // failure clears the whole tree anyway.
  if (closing) {
    if (self_closing)
      return false;
    // Only the pseudo-element is open: nothing to close.
    if (open_.size() < 2 || !closing_name_matches(piece, open_.back().name))
      return false;
    XmlNode& node = open_.back();
    if (is_blank(node.text))
      node.text.clear();
    if (!count(node))
      return false;
    const int id = tree_.table_size() + 1;
    for (int child : node.children)
      tree_.nodes_[child - 1].parent = id;
    node.id = id;
    tree_.nodes_.push_back(std::move(node));
    open_.pop_back();
    add_child(open_.back(), id);
    return true;
  }
  if (self_closing) {
    // Whatever follows a self-closing tag up to the next "<" is dropped.
    XmlNode& node = tree_.nodes_.emplace_back();
    node.id = tree_.table_size();
    add_child(open_.back(), node.id);
    return parse_tag(piece.substr(0, gt), node) && count(node);
  }
  // No real document nests anywhere near this deep; a deeper one is refused
  // before its open elements pile up.
  if (open_.size() > XmlTree::kMaxDepth)
    return false;
  XmlNode& node = open_.emplace_back();
  if (!parse_tag(piece.substr(0, gt), node))
    return false;
  node.text.assign(piece.substr(gt + 1));
  restore_cdata(node.text);
  return true;
}

// A closing piece names the element after dropping every blank, "/" and ">"
// from the whole piece, so text after a closing tag spoils the name.
bool XmlLoader::closing_name_matches(std::string_view piece, std::string_view name) const {
  size_t at = 0;
  for (char c : piece) {
    if (is_space(c) || c == '/' || c == '>')
      continue;
    if (at >= name.size() || name[at] != c)
      return false;
    ++at;
  }
  return at == name.size();
}

bool XmlLoader::parse_tag(std::string_view raw, XmlNode& node) {
  // Most tags are a bare name: without a space or "=" the whole tag (less a
  // trailing "/") is the name and there are no attributes.
  bool has_space = false;
  bool has_equals = false;
  for (char c : raw) {
    has_space |= c == ' ';
    has_equals |= c == '=';
  }
  if (!has_space && !has_equals) {
    if (!raw.empty() && raw.back() == '/')
      raw.remove_suffix(1);
    node.name.assign(raw);
    return true;
  }

  // Blanks next to "=" go, quoted values included.
  std::string_view tag = raw;
  if (has_equals) {
    scratch_.clear();
    size_t i = 0;
    while (i < raw.size()) {
      if (!is_space(raw[i])) {
        scratch_.push_back(raw[i++]);
        continue;
      }
      size_t run_end = i;
      while (run_end < raw.size() && is_space(raw[run_end]))
        ++run_end;
      const bool next_to_equals = (run_end < raw.size() && raw[run_end] == '=') ||
                                  (!scratch_.empty() && scratch_.back() == '=');
      if (!next_to_equals)
        scratch_.append(raw.substr(i, run_end - i));
      i = run_end;
    }
    tag = scratch_;
  }

  // A trailing "/" is a token of its own, and never an attribute.
  std::string_view body = tag;
  if (!body.empty() && body.back() == '/')
    body.remove_suffix(1);

  // Tokens are cut at spaces outside double quotes; empty tokens count.
  bool first_token = true;
  bool seen_non_blank = false;
  bool in_quotes = false;
  size_t start = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size()) {
      if (body[i] == '"')
        in_quotes = !in_quotes;
      if (body[i] != ' ' || in_quotes)
        continue;
    }
    std::string_view token = body.substr(start, i - start);
    start = i + 1;
    if (first_token) {
      node.name = std::string(token);
      first_token = false;
    }
    if (is_blank(token))
      continue;
    if (!seen_non_blank) {
      seen_non_blank = true;
      continue;
    }
    if (token == "/")
      continue;
    size_t equals = token.find('=');
    if (equals == std::string_view::npos)
      return false;
    XmlAttribute attribute;
    attribute.name = std::string(token.substr(0, equals));
    for (char c : token.substr(equals + 1)) {
      if (c != '"')
        attribute.value.push_back(c);
    }
    // One tag can hold millions of attributes: the budget holds while it is
    // read, the old and the new room of each growth counted together.
    std::vector<XmlAttribute>& list = node.attributes;
    if (list.size() == list.capacity()) {
      const size_t room = std::max<size_t>(4, 2 * list.capacity());
      if (!within_budget((room + list.capacity()) * sizeof(XmlAttribute)))
        return false;
      list.reserve(room);
    }
    list.push_back(std::move(attribute));
  }
  return true;
}

void XmlLoader::restore_cdata(std::string& text) const {
  const std::string& token = tree_.cdata_token_;
  if (tree_.cdata_.empty() || token.empty())
    return;
  size_t at = text.find(token);
  if (at == std::string::npos)
    return;
  at += token.size();
  if (at >= text.size() || text[at] != ',')
    return;
  size_t dot = text.find('.', at + 1);
  if (dot == std::string::npos)
    return;
  long long number = integer_value(std::string_view(text).substr(at + 1, dot - at - 1));
  if (number >= 1 && number <= static_cast<long long>(tree_.cdata_.size()))
    text = tree_.cdata_[number - 1];
}

bool XmlTree::load(std::string_view data, bool utf8_default, bool quote_aware) {
  clear();
  if (data.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    data.remove_prefix(kUtf8Bom.size());
    utf8_default = true; // a byte order mark says UTF-8 when the declaration says nothing
  }

  // Encoding: everything inside is UTF-8.
  bool from_utf8 = utf8_default;
  if (auto declared = declared_encoding(data)) {
    if (*declared == "utf-8")
      from_utf8 = true;
    else if (*declared == "gb2312" || *declared == "gbk")
      from_utf8 = false;
  }
  std::string converted;
  std::string_view text = data;
  if (!from_utf8) {
    converted = gbk_to_utf8(data);
    text = converted;
  } else if (!is_valid_utf8(data)) {
    converted = sanitize_utf8(data);
    text = converted;
  }

  // CDATA sections become "<token>,<n>." so that their "<" cannot cut pieces.
  cdata_token_ = choose_cdata_token(text);
  if (cdata_token_.empty()) {
    clear();
    return false;
  }
  size_t section = find_cdata_open(text, 0);
  if (section != std::string_view::npos) {
    std::string replaced;
    replaced.reserve(text.size());
    size_t copied = 0;
    while (section != std::string_view::npos) {
      replaced.append(text.substr(copied, section - copied));
      size_t content = section + kCdataOpen.size();
      size_t close = text.find(kCdataClose, content);
      // An unterminated section runs to the end of the data.
      size_t content_end = close == std::string_view::npos ? text.size() : close;
      cdata_.emplace_back(text.substr(content, content_end - content));
      replaced.append(cdata_token_);
      replaced.push_back(',');
      replaced.append(std::to_string(cdata_.size()));
      replaced.push_back('.');
      copied = close == std::string_view::npos ? text.size() : close + kCdataClose.size();
      section = find_cdata_open(text, copied);
    }
    replaced.append(text.substr(copied));
    converted = std::move(replaced);
    text = converted;
  }

  // Every element has a start tag: the number of "<" bounds the table, and
  // so does the budget.
  const size_t budget = kTreeBytesPerTextByte * text.size() + kTreeBytesAllowance;
  const size_t wanted = std::min(count_byte(text, '<') / 2 + 1, budget / sizeof(XmlNode) + 1);
  // A table kept from a larger document goes: it would count against this
  // document's budget, and hold memory long after its answer was done with.
  if (nodes_.capacity() > wanted)
    std::vector<XmlNode>().swap(nodes_);
  nodes_.reserve(wanted);

  XmlLoader loader(*this, budget);
  PieceCutter cutter(text, quote_aware);
  size_t cut = cutter.next_cut(0);
  bool ok = loader.add_piece(text.substr(0, cut));
  while (ok && cut < text.size()) {
    size_t begin = cut + 1;
    size_t next = cutter.next_cut(begin);
    ok = loader.add_piece(text.substr(begin, next - begin));
    cut = next;
  }
  if (!ok) {
    clear();
    return false;
  }
  released_.assign(nodes_.size(), 0);
  root_id_ = table_size();
  return true;
}

} // namespace kestrani
