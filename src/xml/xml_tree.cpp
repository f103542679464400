/*
 * Stores the elements of an XML document in flat buffers and carries out the edits on them by id.
 * A node holds offsets to its text entry and its child block; an edit that needs a new one appends
 * it at the end, repoints the node and reports the bytes it abandoned to after_edit, which may
 * have compact gather what is still in use. Pointers, views and offsets into the buffers therefore
 * cannot be kept across an edit. start_buffers has to run before the first element is made,
 * because a new node relies on offset 0 of both buffers.
 */
#include "xml/xml_tree.h"

#include "xml/xml_entry.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kestrani {

namespace {

// Drops the top bit of a block header, which is kGrowable, and leaves the count.
constexpr uint32_t kCountMask = 0x7FFFFFFF;

// Left-behind bytes below this are never worth gathering.
constexpr size_t kCompactFloor = 64 * 1024;

// The slots a growable block of count children has: a power of two, at least 4.
uint32_t growable_slots(uint32_t count) {
  // Counts of 0 to 4 give 4, 5 to 8 give 8, and 9 gives 16. The capacity is not stored but derived
  // from the count, so a growable block must really have at least this many slots. After deletions
  // it may have more, and then it merely moves earlier than it must.
  return std::max<uint32_t>(4, std::bit_ceil(count));
}

} // namespace

void XmlTree::start_buffers() {
  entries_.assign(1, '\0'); // the empty entry: no name, text or attributes
  kids_.assign(1, 0);       // the empty block
}

// This leaves entries_ and kids_ without their offset 0, so start_buffers must follow before
// elements are added.
void XmlTree::clear() {
  nodes_.clear();
  entries_.clear();
  kids_.clear();
  left_behind_ = 0;
  free_.clear();
  root_id_ = 0;
  cdata_.clear();
  cdata_token_.clear();
}

size_t XmlTree::memory_bytes() const {
  // Vectors and strings count by capacity, since that is what they hold allocated; a deque offers
  // no capacity, so free_ counts by size.
  size_t bytes = nodes_.capacity() * sizeof(Node) + entries_.capacity() +
                 kids_.capacity() * sizeof(uint32_t) + free_.size() * sizeof(int) +
                 cdata_.capacity() * sizeof(std::string) + cdata_token_.capacity();
  for (const std::string& section : cdata_)
    bytes += section.capacity();
  return bytes;
}

bool XmlTree::new_document(std::string_view root_name) {
  if (root_name.empty())
    return false;
  // front() needs the check for an empty name above. A name starting with "@" could not be reached
  // by name, as resolve reads such a step as a number.
  switch (root_name.front()) {
  case ' ':
  case '\t':
  case '\r':
  case '\n':
  case '@':
  case '<':
    return false;
  default:
    break;
  }
  clear();
  start_buffers();
  nodes_.push_back(Node{});
  root_id_ = 1;
  // The node must already be in the table, because write_parts reads its present entry, here the
  // empty one at offset 0.
  write_parts(1, Parts{root_name, {}, {}});
  return true;
}

std::string XmlTree::root_name(bool* found) const {
  const int root = live_id(0);
  if (found)
    *found = root > 0;
  return root > 0 ? std::string(name_of(root)) : std::string();
}

int XmlTree::live_id(int id) const {
  if (id == 0)
    id = root_id_;
  // In an empty tree root_id_ is 0, so id 0 stays 0 and fails the first test. The range is tested
  // before nodes_ is indexed.
  if (id < 1 || id > table_size() || nodes_[id - 1].parent == kReleased)
    return -1;
  return id;
}

std::string_view XmlTree::name_of(int id) const {
  return xml_entry::read_name(entry_of(id));
}

std::pair<const uint32_t*, uint32_t> XmlTree::children_of(int id) const {
  const uint32_t block = node(id).children;
  // A header of 0x80000002 means two children and room to grow. Block 0 has count 0, so its
  // pointer is not to be read. The pointer goes stale once kids_ changes.
  return {kids_.data() + block + 1, kids_[block] & kCountMask};
}

XmlTree::Parts XmlTree::parts_of(int id) const {
  const xml_entry::Entry entry = xml_entry::read(entry_of(id));
  Parts parts{entry.name, entry.text, {}};
  parts.attributes.reserve(entry.attribute_count);
  const char* at = entry.attributes;
  for (uint32_t i = 0; i < entry.attribute_count; ++i)
    parts.attributes.push_back(xml_entry::Entry::next_attribute(at));
  return parts;
}

void XmlTree::write_parts(int id, const Parts& parts) {
  // The parts may point into entries_: the new entry is made apart first.
  xml_entry::Buffer entry;
  xml_entry::append(entry, parts.name, parts.text, parts.attributes);
  const char* old = entry_of(id);
  // Offset 0 is shared by all elements without an entry, so leaving it frees nothing. The size is
  // taken now because compact would make old stale.
  const size_t old_size = nodes_[id - 1].entry == 0 ? 0 : xml_entry::read(old).end() - old;
  // Offsets are 32 bits wide. Compacting may bring the total back under the limit, so the test is
  // repeated before giving up, with the element still on its old entry.
  if (entries_.size() + entry.size() > std::numeric_limits<uint32_t>::max()) {
    compact();
    if (entries_.size() + entry.size() > std::numeric_limits<uint32_t>::max())
      throw std::length_error("XmlTree: element texts too large");
  }
  // The size before the insert is the offset at which the new entry will start.
  nodes_[id - 1].entry = static_cast<uint32_t>(entries_.size());
  entries_.insert(entries_.end(), entry.begin(), entry.end());
  after_edit(old_size);
}

int XmlTree::node_check(int id) const {
  int live = live_id(id);
  if (live < 0)
    return -1;
  return live == root_id_ ? 0 : 1;
}

std::optional<XmlNode> XmlTree::node_copy(int id) const {
  const int live = live_id(id);
  if (live < 0)
    return std::nullopt;
  XmlNode copy;
  const Parts parts = parts_of(live);
  copy.name = std::string(parts.name);
  copy.text = std::string(parts.text);
  for (const auto& [name, value] : parts.attributes)
    copy.attributes.push_back({std::string(name), std::string(value)});
  const auto [children, count] = children_of(live);
  copy.children.assign(children, children + count);
  copy.parent = static_cast<int>(node(live).parent);
  copy.id = live;
  return copy;
}

std::string XmlTree::node_name(int id) const {
  const int live = live_id(id);
  return live > 0 ? std::string(name_of(live)) : std::string();
}

void XmlTree::append_child(int parent, int child) {
  const uint32_t block = nodes_[parent - 1].children;
  const uint32_t header = kids_[block];
  const uint32_t count = header & kCountMask;
  const bool growable = header & kGrowable;
  // With 5 children there are 8 slots, so the sixth id fits in place; with 4 there are 4 and the
  // block must move. The shared empty block is not marked growable, so a first child always moves
  // its parent to a block of its own.
  if (growable && count < growable_slots(count)) {
    kids_[block + 1 + count] = static_cast<uint32_t>(child);
    kids_[block] = (count + 1) | kGrowable;
    return;
  }
  // Full: the block moves to the end of kids_ with room to grow.
  const uint32_t slots = growable_slots(count + 1);
  if (kids_.size() + 1 + slots > std::numeric_limits<uint32_t>::max()) {
    compact();
    if (kids_.size() + 1 + slots > std::numeric_limits<uint32_t>::max())
      throw std::length_error("XmlTree: too many children");
  }
  const uint32_t old_block = nodes_[parent - 1].children; // compact may have moved it
  const size_t moved = kids_.size();
  // resize may reallocate, so the copy below works from offsets into the new storage, not from
  // earlier pointers.
  kids_.resize(moved + 1 + slots, 0);
  std::copy_n(kids_.begin() + old_block + 1, count, kids_.begin() + moved + 1);
  kids_[moved + 1 + count] = static_cast<uint32_t>(child);
  kids_[moved] = (count + 1) | kGrowable;
  nodes_[parent - 1].children = static_cast<uint32_t>(moved);
  // The abandoned block is its header and its slots, 4 bytes each: a growable block of 4 children
  // leaves (1 + 4) * 4 = 20 bytes. The shared empty block leaves none.
  after_edit(old_block == 0 ? 0 : (1 + (growable ? growable_slots(count) : count)) * 4);
}

int XmlTree::add_element(int parent) {
  int parent_id = live_id(parent);
  if (parent_id < 0)
    return -1;
  int id;
  if (!free_.empty()) {
    id = free_.front();
    free_.pop_front();
    // The reset removes the kReleased mark and the offsets of the element that had this id before.
    nodes_[id - 1] = Node{};
  } else {
    if (table_size() == std::numeric_limits<int>::max())
      throw std::length_error("XmlTree: too many elements");
    nodes_.emplace_back();
    id = table_size();
  }
  nodes_[id - 1].parent = static_cast<uint32_t>(parent_id);
  append_child(parent_id, id);
  return id;
}

// Takes the element out of its parent's child block first, then releases it and all its
// descendants. Their entries and blocks stay in the buffers until compact drops them.
void XmlTree::delete_element(int id) {
  int target = live_id(id);
  if (target < 0 || target == root_id_)
    return;
  const uint32_t parent_id = nodes_[target - 1].parent;
  if (parent_id != 0 && live_id(static_cast<int>(parent_id)) == static_cast<int>(parent_id)) {
    const uint32_t block = nodes_[parent_id - 1].children;
    const uint32_t count = kids_[block] & kCountMask;
    uint32_t* first = kids_.data() + block + 1;
    uint32_t* last = first + count;
    uint32_t* found = std::find(first, last, static_cast<uint32_t>(target));
    if (found != last && found - first < last - found - 1) {
      // Fewer children before it than after (repeated elements are walked by
      // deleting the first of them): those before move up one, and the block
      // starts one later, without the room it had to grow.
      std::copy_backward(first, found, found + 1);
      // With children 7, 8, 9, deleting 7 writes the header 2 over its slot, leaving 8 and 9 where
      // they are. The growable bit must go: a full block of 4 has only 3 slots after this, yet
      // growable_slots(3) is 4, and an append would overwrite what follows the block.
      kids_[block + 1] = count - 1;
      nodes_[parent_id - 1].children = block + 1;
    } else if (found != last) {
      std::copy(found + 1, last, found);
      // The start has not moved, so the block keeps its growable bit; a lower count never derives
      // more slots than before.
      kids_[block] = (kids_[block] & kGrowable) | (count - 1);
    }
  }
  // Depth first, in child order, with an explicit stack: a document may be
  // nested far deeper than the call stack allows.
  std::vector<int> pending{target};
  while (!pending.empty()) {
    int current = pending.back();
    pending.pop_back();
    if (current < 1 || current > table_size() || nodes_[current - 1].parent == kReleased)
      continue;
    nodes_[current - 1].parent = kReleased;
    free_.push_back(current);
    // A released node still has its offsets, and the loop does not touch kids_, so the children
    // can be read after the mark is set. They are pushed last to first so that the first is popped
    // first: element 5 with childless children 2 and 4 frees 5, 2, 4.
    const auto [children, count] = children_of(current);
    for (uint32_t i = count; i > 0; --i)
      pending.push_back(static_cast<int>(children[i - 1]));
  }
}

// An absent field is kept, while an empty string or an empty attribute list clears it. The
// arguments are held as views until write_parts has copied them.
bool XmlTree::set_fields(int id, std::optional<std::string_view> name,
                         std::optional<std::string_view> text,
                         const std::vector<XmlAttribute>* attributes) {
  const int live = live_id(id);
  if (live < 0)
    return false;
  Parts parts = parts_of(live);
  if (name)
    parts.name = *name;
  if (text)
    parts.text = *text;
  if (attributes) {
    parts.attributes.clear();
    for (const XmlAttribute& attribute : *attributes)
      parts.attributes.emplace_back(attribute.name, attribute.value);
  }
  write_parts(live, parts);
  return true;
}

void XmlTree::after_edit(size_t left_behind) {
  left_behind_ += left_behind;
  // Gathering goes over every element: it waits until the bytes left behind
  // outweigh those in use, so that it costs a fixed share of the edits.
  const size_t total =
      entries_.size() + kids_.size() * sizeof(uint32_t) + nodes_.size() * sizeof(Node);
  // The min keeps the unsigned subtraction from wrapping. With a total of 200000 bytes, 90000 left
  // behind are fewer than the 110000 in use and wait; 110000 against 90000 are gathered.
  if (left_behind_ > kCompactFloor && left_behind_ > total - std::min(total, left_behind_))
    compact();
}

// Copies every live element's entry and child block into fresh buffers; a
// released element keeps nothing (its fields are set again when its id is
// reused).
void XmlTree::compact() {
  xml_entry::Buffer entries;
  std::vector<uint32_t> kids;
  // left_behind_ covers both buffers and can exceed the size of entries_ alone, so the deduction
  // is capped to keep at least one byte.
  entries.reserve(entries_.size() - std::min(left_behind_, entries_.size() - 1));
  entries.push_back('\0');
  kids.push_back(0);
  for (Node& element : nodes_) {
    if (element.parent == kReleased) {
      element.entry = 0;
      element.children = 0;
      continue;
    }
    if (element.entry != 0) {
      const char* start = entries_.data() + element.entry;
      const char* end = xml_entry::read(start).end();
      element.entry = static_cast<uint32_t>(entries.size());
      entries.insert(entries.end(), start, end);
    }
    const uint32_t count = kids_[element.children] & kCountMask;
    if (count == 0) {
      element.children = 0;
      continue;
    }
    const uint32_t block = element.children;
    element.children = static_cast<uint32_t>(kids.size());
    // The header is written without kGrowable because the copy has no spare slots; the next append
    // moves the block.
    kids.push_back(count);
    kids.insert(kids.end(), kids_.begin() + block + 1, kids_.begin() + block + 1 + count);
  }
  // The swap waits until here because the loop reads from the old buffers while the nodes already
  // hold new offsets.
  entries_ = std::move(entries);
  kids_ = std::move(kids);
  left_behind_ = 0;
}

} // namespace kestrani
