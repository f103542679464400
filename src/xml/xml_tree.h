#pragma once

#include "core/bytes.h"
#include "xml/xml_entry.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani {

struct XmlAttribute {
  std::string name;
  std::string value;

  bool operator==(const XmlAttribute&) const = default;
};

// One element of an XmlTree as a value (the tree itself keeps its elements in a
// compact form). Texts are UTF-8 and stored exactly as they stood in the
// document: entities such as "&amp;" are never decoded or encoded.
struct XmlNode {
  std::string name;
  std::string text; // the element's own text; empty when it has none
  std::vector<XmlAttribute> attributes;
  std::vector<int> children; // child ids in document order
  int parent = 0;            // 0 for the root
  int id = 0;                // the element's own index in the node table
};

// A small, lenient XML document held as a flat table of elements. Node ids are
// 1-based table indexes; a loaded document numbers its elements in the order
// they end (children before their parent, the document element last). Wherever
// an operation takes a node id, 0 stands for the root. Deleted ids go to a free
// list and are reused first by add_element.
//
// No validation, no entities, no namespaces; CDATA sections are kept. A value
// type: copying copies the whole document. One thread at a time.
//
// Paths (the path operations below) are "/"-separated steps walking down from
// the root: a name (the root at the top, else the first child of that name),
// "@N" (the root at the top when N is 1, else the N-th child), "@#N" (the live
// element with id N anywhere; "@#0" is the root). An empty path, a step that
// leads nowhere, or an empty tree gives the "not found" result, and the tree
// is left unchanged.
class XmlTree {
public:
  // Parses data (bytes as they came). A document declared gb2312 or gbk is
  // decoded from GBK; one declared utf-8 is taken as UTF-8; any other or no
  // declaration is taken as UTF-8 when utf8_default is true and decoded from
  // GBK otherwise. With quote_aware a "<" inside double quotes does not start a
  // tag. Always clears first; false (and an empty tree) when the document
  // cannot be parsed. Empty or blank data loads as an empty tree (true).
  //
  // A document nested deeper than kMaxDepth cannot be parsed either: no answer
  // the system reads comes near, and such a document is built to exhaust
  // memory. Nor can one of more than kMaxLoadBytes.
  //
  // A loaded tree takes a few bytes per element beyond its text, whatever the
  // document's shape: millions of empty elements or attributes cost at most a
  // few times their own bytes.
  bool load(std::string_view data, bool utf8_default = false, bool quote_aware = false);
  static constexpr size_t kMaxDepth = 1000;
  static constexpr size_t kMaxLoadBytes = size_t{1} << 30;

  // Clears the tree and makes a root element with that name. Refuses (false,
  // tree unchanged) an empty name or one starting with a blank, tab, CR, LF,
  // "@" or "<".
  bool new_document(std::string_view root_name);

  void clear();

  // The whole document as UTF-8 text behind the declaration
  // <?xml version="1.0" encoding="gb2312"?>; empty for an empty tree.
  std::string to_text() const;
  // to_text converted to GBK, matching its declaration.
  Bytes to_bytes() const;
  // Writes to_bytes to path, replacing the file atomically.
  bool save_to_file(const std::string& path) const;

  // The root's name, "" when the tree is empty; *found (when given) tells
  // whether there is a root.
  std::string root_name(bool* found = nullptr) const;

  // ---- Inspection of the model (for tests and diagnostics) ----
  int root_id() const { return root_id_; }
  int table_size() const { return static_cast<int>(nodes_.size()); }
  std::vector<int> free_ids() const { return {free_.begin(), free_.end()}; }
  const std::vector<std::string>& cdata_entries() const { return cdata_; }
  const std::string& cdata_token() const { return cdata_token_; }
  // The bytes the tree holds allocated, its tables and texts together.
  size_t memory_bytes() const;

  // ---- Element-level operations (id 0 = root) ----
  // -1 when the id is not live, 0 when it is the root, 1 otherwise.
  int node_check(int id) const;
  std::optional<XmlNode> node_copy(int id) const;
  // "" when the tree is empty or the id is not live.
  std::string node_name(int id) const;
  // Appends a new empty element as the last child of a live parent (reusing
  // the first free id if any); its id, or -1 when the parent is not live.
  int add_element(int parent);
  // Removes a live non-root element and its subtree; the root and dead ids are
  // left alone.
  void delete_element(int id);
  // Replaces only the given fields of a live element; false when not live.
  bool set_fields(int id, std::optional<std::string_view> name,
                  std::optional<std::string_view> text = std::nullopt,
                  const std::vector<XmlAttribute>* attributes = nullptr);

  // ---- Path operations ----
  // Id of the element the path leads to, or -1 when it leads nowhere.
  int resolve(std::string_view path) const;

  // The element's text; "" when not found.
  std::string get_text(std::string_view path) const;
  // Number of children; 0 (and *found false) when not found.
  int child_count(std::string_view path, bool* found = nullptr) const;
  // The children's names in order; false and an empty list when not found.
  bool child_names(std::string_view path, std::vector<std::string>& names) const;
  int attribute_count(std::string_view path, bool* found = nullptr) const;
  bool attribute_names(std::string_view path, std::vector<std::string>& names) const;
  // The value of the first attribute with that name; false (value untouched)
  // when the element or the attribute is not there.
  bool get_attribute(std::string_view path, std::string_view name, std::string& value) const;

  // Appends a child with that name and text (no attributes).
  bool add_child(std::string_view path, std::string_view name, std::string_view text);
  // Appends an attribute; duplicates are not checked.
  bool add_attribute(std::string_view path, std::string_view name, std::string_view value);
  bool set_name(std::string_view path, std::string_view new_name);
  bool set_text(std::string_view path, std::string_view text);
  // Replaces the first attribute of that name; never adds one.
  bool set_attribute(std::string_view path, std::string_view name, std::string_view value);
  bool rename_attribute(std::string_view path, std::string_view name, std::string_view new_name);
  // Removes the first attribute of that name.
  bool delete_attribute(std::string_view path, std::string_view name);
  // Removes the element and its subtree; for the root nothing is removed and
  // the result is still true. Reading a path, then deleting it, makes the same
  // path reach the next element of that name: the way repeated elements are walked.
  bool delete_node(std::string_view path);

private:
  // One element. Its name, text and attributes are an entry in entries_ (see
  // xml_entry.h); its children are a block in kids_: a header (the count, and
  // in the top bit whether the block has room to grow), then the child ids in
  // order. Offset 0 of both buffers holds the empty entry and the empty block,
  // which every new element starts with.
  struct Node {
    uint32_t entry = 0;
    uint32_t parent = 0;   // 0 for a top-level element, kReleased while the id is free
    uint32_t children = 0; // offset of the child block in kids_
  };
  static constexpr uint32_t kReleased = 0xFFFFFFFF;
  static constexpr uint32_t kGrowable = 0x80000000;

  // An element's parts, read in place; the views go stale with the next edit.
  struct Parts {
    std::string_view name;
    std::string_view text;
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
  };

  int live_id(int id) const; // the id itself (0 mapped to the root) or -1
  bool is_live(int id) const { return live_id(id) == id && id > 0; }
  const Node& node(int id) const { return nodes_[id - 1]; }
  const char* entry_of(int id) const { return entries_.data() + nodes_[id - 1].entry; }
  std::string_view name_of(int id) const; // for a live id only
  // The children of a live id: a pointer to the first and their number.
  std::pair<const uint32_t*, uint32_t> children_of(int id) const;
  Parts parts_of(int id) const;
  // Replaces an element's entry with one made of parts (which may point into
  // the tree's own buffers).
  void write_parts(int id, const Parts& parts);
  void append_child(int parent, int child);
  // Makes room for more bytes in entries_ or kids_ left behind by edits,
  // gathering the live entries and blocks when the left-behind bytes dominate.
  void after_edit(size_t left_behind);
  void compact();
  void start_buffers();

  std::vector<Node> nodes_;    // id n is nodes_[n - 1]
  xml_entry::Buffer entries_;  // the elements' entries
  std::vector<uint32_t> kids_; // the elements' child blocks
  size_t left_behind_ = 0;     // bytes of both buffers no element uses since edits
  std::deque<int> free_;       // released ids, reused from the front
  int root_id_ = 0;
  std::vector<std::string> cdata_;
  std::string cdata_token_;

  friend class XmlLoader;
};

} // namespace kestrani
