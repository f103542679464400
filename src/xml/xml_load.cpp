// Parsing bytes into an XmlTree: encoding, CDATA extraction, cutting the text
// into pieces at "<", and building the element table from the pieces.

#include "xml/xml_tree.h"

#include "core/codepage.h"
#include "core/text.h"
#include "core/utf8.h"
#include "xml/byte_scan.h"
#include "xml/xml_entry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

namespace kestrani {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kTokenDraws = 100;

// What a byte of a start tag tells the loader.
constexpr unsigned kSpaceByte = 1;   // " ": the tag has more than a name
constexpr unsigned kEqualsByte = 2;  // "=": the tag has attributes
constexpr unsigned kDroppedByte = 4; // dropped from an end tag's name, as " " is too

constexpr std::array<unsigned char, 256> make_tag_byte_classes() {
  std::array<unsigned char, 256> classes{};
  classes[' '] = kSpaceByte;
  classes['='] = kEqualsByte;
  for (unsigned char c : {'/', '>', '\t', '\r', '\n'})
    classes[c] = kDroppedByte;
  return classes;
}
constexpr std::array<unsigned char, 256> kTagByteClass = make_tag_byte_classes();

// Names are short: a call to memcmp would cost more than the comparison.
bool bytes_equal(const char* a, const char* b, size_t size) {
  for (; size >= 8; size -= 8, a += 8, b += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y)
      return false;
  }
  for (; size > 0; --size) {
    if (*a++ != *b++)
      return false;
  }
  return true;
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

} // namespace

// Builds the element table of an XmlTree from the prepared text (converted to
// UTF-8, CDATA sections replaced by token references).
//
// An element's entry is written when its start tag is read; its id is given
// when it ends, so ids run in the order elements end. Until its parent ends,
// an element's parent field holds the first id of its own subtree: walking back
// from the id before the parent's own, each child's subtree is skipped in one
// step, so a parent finds its children (and writes its child block) in time
// proportional to their number. Elements whose parent never ends keep parent 0.
class XmlLoader {
public:
  XmlLoader(XmlTree& tree, size_t entry_room)
      : tree_(tree), entries_(tree.entries_), used_(entries_.size()) {
    entries_.resize(std::max(entry_room, used_));
    // open_[0] is the document itself: never closed, never stored.
    open_.resize(XmlTree::kMaxDepth + 2);
  }

  // Reads the whole text; false when it cannot be parsed.
  bool run(std::string_view text, bool quote_aware);
  void finish();

private:
  // One piece: the bytes after a cutting "<" up to the next; gt is the
  // position of its last ">" (npos when none).
  [[gnu::always_inline]] inline bool add_piece(std::string_view piece, size_t gt);

  struct Open {
    uint32_t entry = 0; // where its entry starts
    uint32_t first = 1; // the id the first element inside it takes
    // The name as it stands in the text, when it holds no blank, "/" or ">":
    // then an end tag matches it byte for byte. Null otherwise.
    const char* plain_name = nullptr;
    uint32_t plain_size = 0;
    uint32_t children = 0; // ended so far
  };

  [[gnu::always_inline]] inline bool write_entry(std::string_view raw, std::string_view text,
                                                 Open* opened);
  bool write_tag_entry(std::string_view raw, std::string_view text, bool has_equals);
  bool write_head(std::string_view name, std::string_view text);
  bool write_attribute(std::string_view token);
  // n bytes to write at the end of the entries. The buffer is sized up front
  // to the room the whole document was expected to need (and cut to what was
  // used by finish); past it (a text that beats the estimate) it grows by half
  // again at a time. Null when the entries would outgrow their 32-bit offsets.
  char* extend(size_t n) {
    if (used_ + n > entries_.size() && !grow(n))
      return nullptr;
    char* out = entries_.data() + used_;
    used_ += n;
    return out;
  }
  bool grow(size_t n) {
    const size_t wanted = std::max(used_ + n, entries_.size() + entries_.size() / 2);
    if (used_ + n > std::numeric_limits<uint32_t>::max())
      return false;
    const size_t size = std::min<size_t>(wanted, std::numeric_limits<uint32_t>::max());
    entries_.reserve(size); // exactly: resize alone would double
    entries_.resize(size);
    return true;
  }
  uint32_t close_children(uint32_t id, const Open& element);
  [[gnu::always_inline]] inline bool closing_name_matches(std::string_view piece,
                                                          const Open& element) const;
  bool closing_name_matches_slowly(std::string_view piece, const Open& element) const;
  std::string_view restored_cdata(std::string_view text) const;

  XmlTree& tree_;
  xml_entry::Buffer& entries_;
  size_t used_; // bytes of entries_ written
  std::vector<Open> open_;
  size_t depth_ = 1; // open_[depth_ - 1] is the innermost open element
  uint32_t next_id_ = 1;
  std::string scratch_;
};

bool XmlLoader::run(std::string_view text, bool quote_aware) {
  PieceScanner scanner(text, quote_aware);
  size_t gt;
  size_t cut = scanner.next_cut(0, gt);
  if (!add_piece(text.substr(0, cut), gt))
    return false;
  while (cut < text.size()) {
    const size_t begin = cut + 1;
    const size_t next = scanner.next_cut(begin, gt);
    if (!add_piece(text.substr(begin, next - begin),
                   gt == std::string_view::npos ? gt : gt - begin))
      return false;
    cut = next;
  }
  return true;
}

inline bool XmlLoader::add_piece(std::string_view piece, size_t gt) {
  if (is_blank(piece) || piece.front() == '?' || piece.front() == '!')
    return true;
  if (gt == std::string_view::npos)
    return false;
  const bool closing = piece.front() == '/';
  const bool self_closing = gt > 0 && piece[gt - 1] == '/';
  auto& nodes = tree_.nodes_;
  const uint32_t id = next_id_;
  if (closing) {
    if (self_closing)
      return false;
    // Only the document itself is open: nothing to close.
    if (depth_ < 2 || !closing_name_matches(piece, open_[depth_ - 1]))
      return false;
    const Open& element = open_[--depth_];
    const uint32_t children = close_children(id, element);
    nodes.push_back({element.entry, element.first, children});
    ++next_id_;
    ++open_[depth_ - 1].children;
    return true;
  }
  const uint32_t entry = static_cast<uint32_t>(used_);
  if (self_closing) {
    // Whatever follows a self-closing tag up to the next "<" is dropped.
    if (!write_entry(piece.substr(0, gt), {}, nullptr))
      return false;
    nodes.push_back({entry, id, 0});
    ++next_id_;
    ++open_[depth_ - 1].children;
    return true;
  }
  // No real document nests anywhere near this deep; a deeper one is refused
  // before its open elements pile up.
  if (depth_ > XmlTree::kMaxDepth)
    return false;
  std::string_view text = piece.substr(gt + 1);
  if (!tree_.cdata_.empty())
    text = restored_cdata(text);
  if (is_blank(text))
    text = {};
  Open& element = open_[depth_++];
  element.entry = entry;
  element.first = id;
  element.plain_name = nullptr;
  element.children = 0;
  return write_entry(piece.substr(0, gt), text, &element);
}

// Gives the children of the element ending with this id their parent, and
// writes their block; its offset, or 0 for no children.
uint32_t XmlLoader::close_children(uint32_t id, const Open& element) {
  if (element.children == 0)
    return 0;
  auto& nodes = tree_.nodes_;
  auto& kids = tree_.kids_;
  const size_t block = kids.size();
  kids.resize(block + 1 + element.children);
  kids[block] = element.children;
  uint32_t* slot = kids.data() + kids.size();
  for (uint32_t child = id - 1; child >= element.first;) {
    XmlTree::Node& node = nodes[child - 1];
    const uint32_t subtree_first = node.parent;
    node.parent = id;
    *--slot = child;
    child = subtree_first - 1;
  }
  return static_cast<uint32_t>(block);
}

// The elements still open at the end never ended: their children keep no
// parent. The entries lose their unused room.
void XmlLoader::finish() {
  entries_.resize(used_);
  auto& nodes = tree_.nodes_;
  uint32_t last = static_cast<uint32_t>(nodes.size());
  for (size_t level = depth_; level-- > 0;) {
    const uint32_t first = open_[level].first;
    for (uint32_t child = last; child >= first && child > 0;) {
      XmlTree::Node& node = nodes[child - 1];
      const uint32_t subtree_first = node.parent;
      node.parent = 0;
      child = subtree_first - 1;
    }
    last = first - 1;
  }
}

// A closing piece names the element after dropping every blank, "/" and ">"
// from the whole piece, so text after a closing tag spoils the name.
inline bool XmlLoader::closing_name_matches(std::string_view piece, const Open& element) const {
  if (element.plain_name) {
    // The usual "/name>": the name right after the "/", then only dropped bytes.
    const size_t size = element.plain_size;
    if (piece.size() > size && bytes_equal(piece.data() + 1, element.plain_name, size)) {
      for (char c : piece.substr(1 + size)) {
        if (!is_space(c) && c != '/' && c != '>')
          return false;
      }
      return true;
    }
  }
  return closing_name_matches_slowly(piece, element);
}

bool XmlLoader::closing_name_matches_slowly(std::string_view piece, const Open& element) const {
  const std::string_view name = xml_entry::read_name(entries_.data() + element.entry);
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

inline bool XmlLoader::write_head(std::string_view name, std::string_view text) {
  uint32_t head = static_cast<uint32_t>(name.size()) << 2;
  const uint32_t text_size = static_cast<uint32_t>(text.size());
  if (text_size != 0)
    head |= xml_entry::kHasText;
  const size_t head_size = xml_entry::varint_size(head);
  const size_t text_head_size = text_size == 0 ? 0 : xml_entry::varint_size(text_size);
  char* out = extend(head_size + name.size() + text_head_size + text_size);
  if (!out)
    return false;
  out += xml_entry::put_varint(out, head);
  std::memcpy(out, name.data(), name.size());
  if (text_size != 0) {
    out += name.size();
    out += xml_entry::put_varint(out, text_size);
    std::memcpy(out, text.data(), text_size);
  }
  return true;
}

// Writes the element's entry from its tag (less the final ">") and its text.
// opened: the element just opened, which learns whether its name is plain.
inline bool XmlLoader::write_entry(std::string_view raw, std::string_view text, Open* opened) {
  // Most tags are a bare name: without a space or "=" the whole tag (less a
  // trailing "/") is the name and there are no attributes.
  unsigned classes = 0;
  for (char c : raw)
    classes |= kTagByteClass[static_cast<unsigned char>(c)];
  const bool has_equals = classes & kEqualsByte;
  if (!(classes & kSpaceByte) && !has_equals) {
    if (!raw.empty() && raw.back() == '/')
      raw.remove_suffix(1);
    if (opened && !(classes & kDroppedByte)) { // nothing an end tag's name loses
      opened->plain_name = raw.data();
      opened->plain_size = static_cast<uint32_t>(raw.size());
    }
    return write_head(raw, text);
  }
  return write_tag_entry(raw, text, has_equals);
}

// A tag with more than a name: its first token names the element, the others
// are attributes.
bool XmlLoader::write_tag_entry(std::string_view raw, std::string_view text, bool has_equals) {
  // Blanks next to "=" go, quoted values included.
  std::string_view tag = raw;
  if (has_equals) {
    scratch_.clear();
    scratch_.reserve(raw.size());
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

  const size_t head_at = used_;
  size_t count_at = 0;
  uint32_t count = 0;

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
      if (!write_head(token, text))
        return false;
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
    if (count == 0) {
      char* mark = extend(1); // the count, written once known
      if (!mark)
        return false;
      entries_[head_at] |= static_cast<char>(xml_entry::kHasAttributes);
      count_at = used_ - 1;
    }
    if (!write_attribute(token))
      return false;
    ++count;
  }
  if (count == 0)
    return true;
  char bytes[xml_entry::kMaxVarint];
  const size_t size = xml_entry::put_varint(bytes, count);
  if (size > 1) {
    // A count past one byte: the attributes move up to make room for it.
    const size_t moved = used_ - count_at - 1;
    if (!extend(size - 1))
      return false;
    std::memmove(entries_.data() + count_at + size, entries_.data() + count_at + 1, moved);
  }
  std::memcpy(entries_.data() + count_at, bytes, size);
  return true;
}

// One name=value token; the value loses its double quotes.
bool XmlLoader::write_attribute(std::string_view token) {
  const size_t equals = token.find('=');
  if (equals == std::string_view::npos)
    return false;
  const std::string_view name = token.substr(0, equals);
  const std::string_view value = token.substr(equals + 1);
  const size_t quotes = static_cast<size_t>(std::count(value.begin(), value.end(), '"'));
  const uint32_t name_size = static_cast<uint32_t>(name.size());
  const uint32_t value_size = static_cast<uint32_t>(value.size() - quotes);
  char* out = extend(xml_entry::varint_size(name_size) + name_size +
                     xml_entry::varint_size(value_size) + value_size);
  if (!out)
    return false;
  out += xml_entry::put_varint(out, name_size);
  std::memcpy(out, name.data(), name_size);
  out += name_size;
  out += xml_entry::put_varint(out, value_size);
  if (quotes == 0) {
    std::memcpy(out, value.data(), value_size);
  } else {
    for (char c : value) {
      if (c != '"')
        *out++ = c;
    }
  }
  return true;
}

std::string_view XmlLoader::restored_cdata(std::string_view text) const {
  const std::string& token = tree_.cdata_token_;
  if (tree_.cdata_.empty() || token.empty())
    return text;
  size_t at = text.find(token);
  if (at == std::string_view::npos)
    return text;
  at += token.size();
  if (at >= text.size() || text[at] != ',')
    return text;
  size_t dot = text.find('.', at + 1);
  if (dot == std::string_view::npos)
    return text;
  long long number = integer_value(text.substr(at + 1, dot - at - 1));
  if (number >= 1 && number <= static_cast<long long>(tree_.cdata_.size()))
    return tree_.cdata_[number - 1];
  return text;
}

bool XmlTree::load(std::string_view data, bool utf8_default, bool quote_aware) {
  clear();
  if (data.size() > kMaxLoadBytes)
    return false;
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
  // A converted text is kept without spare room: it lives as long as the tree
  // is being built.
  std::string converted;
  std::string_view text = data;
  auto take_converted = [&](std::string&& result) {
    converted = std::move(result);
    if (converted.capacity() > converted.size() + converted.size() / 8)
      converted.shrink_to_fit();
    text = converted;
  };
  if (!from_utf8)
    take_converted(gbk_to_utf8(data));
  else if (!is_valid_utf8(data))
    take_converted(sanitize_utf8(data));

  // CDATA sections become "<token>,<n>." so that their "<" cannot cut pieces.
  cdata_token_ = choose_cdata_token(text);
  if (cdata_token_.empty()) {
    clear();
    return false;
  }
  // Every element but one before the first "<" has a start tag: a "<" not
  // followed by "/". Each child takes a slot in its parent's block, each parent
  // a header. An entry takes no more bytes than its start tag and text, less
  // what its end tag or the "/" of a self-closing tag left out, and a little for
  // lengths past a byte. Counted again once CDATA sections are replaced.
  MarkupCounts markup = count_markup(text);
  size_t section = markup.bracket ? find_cdata_open(text, 0) : std::string_view::npos;
  if (section != std::string_view::npos) {
    // Counted first: a table of millions of small sections must not be grown.
    size_t sections = 0;
    for (size_t at = section; at != std::string_view::npos;) {
      ++sections;
      const size_t close = text.find(kCdataClose, at + kCdataOpen.size());
      at = close == std::string_view::npos ? close
                                           : find_cdata_open(text, close + kCdataClose.size());
    }
    cdata_.reserve(sections);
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
    take_converted(std::move(replaced));
    markup = count_markup(text);
  }

  const size_t elements = markup.open - markup.close + 1;
  size_t cdata_bytes = 0;
  for (const std::string& section : cdata_)
    cdata_bytes += section.size();
  const size_t entry_room = text.size() + cdata_bytes + text.size() / 32 + 1024 -
                            std::min(text.size(), 2 * markup.close + markup.self_close);
  // Tables kept from a larger document go: they would hold memory long after
  // their answer was done with.
  if (nodes_.capacity() > elements)
    std::vector<Node>().swap(nodes_);
  if (kids_.capacity() > markup.open + 2)
    std::vector<uint32_t>().swap(kids_);
  if (entries_.capacity() > entry_room)
    xml_entry::Buffer().swap(entries_);
  nodes_.reserve(elements);
  kids_.reserve(markup.open + 2);
  entries_.reserve(entry_room);
  start_buffers();

  XmlLoader loader(*this, entry_room);
  if (!loader.run(text, quote_aware)) {
    *this = XmlTree(); // the memory of a refused document goes at once
    return false;
  }
  loader.finish();
  root_id_ = table_size();
  return true;
}

} // namespace kestrani
