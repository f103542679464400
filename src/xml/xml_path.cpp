// Path operations: a "/"-separated path resolved from the root down to one
// element, and the reads and edits made through it.

#include "xml/xml_tree.h"

#include "core/text.h"
#include "xml/xml_entry.h"

namespace kestrani {
namespace {

// The steps of a path, one at a time: an empty step lies between two adjacent
// "/" and before a leading "/"; a trailing "/" adds none. Read in place, as
// paths are resolved many times for every item.
class PathSteps {
public:
  // Only one trailing "/" is dropped, and more_ looks at the path before that cut. So "a/" gives
  // "a", "a//" gives "a" and an empty step, and "/" alone gives one empty step, while an empty
  // path gives none.
  explicit PathSteps(std::string_view path)
      : rest_(path.ends_with('/') ? path.substr(0, path.size() - 1) : path), more_(!path.empty()) {}

  // For "a/b" the first call yields "a" and leaves "b". The second finds no slash, so substr with
  // npos takes the whole rest and more_ turns false, which ends the walk on the call after. The
  // steps are views into the caller's path, which must outlive them.
  bool next(std::string_view& step) {
    if (!more_)
      return false;
    const size_t slash = rest_.find('/');
    step = rest_.substr(0, slash);
    more_ = slash != std::string_view::npos;
    if (more_)
      rest_.remove_prefix(slash + 1);
    return true;
  }

private:
  std::string_view rest_;
  bool more_;
};

} // namespace

// Each step computes next from current, and current stays -1 until the first step has reached an
// element. "@1/item/@2" goes to the root, then to its first live child named item, then to that
// element's second child. Since live_id gives 1 or more, or -1, a result here is never 0.
int XmlTree::resolve(std::string_view path) const {
  if (path.empty())
    return -1;
  PathSteps steps(path);
  int current = -1; // at the top: no element yet
  std::string_view step;
  while (steps.next(step)) {
    int next = -1;
    if (step.starts_with("@#")) {
      // "@#0" is matched as text because the range test below starts at 1: a number that comes out
      // as 0 must not pass for the root.
      if (step == "@#0") {
        next = live_id(0);
      } else {
        // The range is tested on the long long, before the cast to int, so a huge number cannot
        // wrap round to a valid id. The step ignores current and may jump to any part of the tree.
        long long id = integer_value(step.substr(2));
        if (id >= 1 && id <= table_size())
          next = live_id(static_cast<int>(id));
      }
    } else if (step.starts_with("@")) {
      long long number = integer_value(step.substr(1));
      // A lone "@" has no number and leads nowhere. N counts from 1, so "@1" reads children[0].
      if (step.size() > 1 && number >= 1) {
        if (current < 0) {
          if (number == 1)
            next = live_id(0);
        } else {
          const auto [children, count] = children_of(current);
          if (number <= static_cast<long long>(count))
            next = live_id(static_cast<int>(children[number - 1]));
        }
      }
    } else if (current < 0) {
      const int root = live_id(0);
      if (root > 0 && name_of(root) == step)
        next = root;
    } else {
      const auto [children, count] = children_of(current);
      for (uint32_t i = 0; i < count; ++i) {
        const int child = static_cast<int>(children[i]);
        // is_live comes first because name_of may be used on live ids only. It also turns down an
        // id of 0, which live_id alone would map to the root.
        if (is_live(child) && name_of(child) == step) {
          next = child;
          break;
        }
      }
    }
    if (next < 0)
      return -1;
    current = next;
  }
  return current;
}

// The text is copied out because the view from the entry goes stale with the next edit.
std::string XmlTree::get_text(std::string_view path) const {
  const int id = resolve(path);
  return id > 0 ? std::string(xml_entry::read(entry_of(id)).text) : std::string();
}

// A count of 0 can mean a childless element or a path that leads nowhere; found tells the two
// apart.
int XmlTree::child_count(std::string_view path, bool* found) const {
  const int id = resolve(path);
  if (found)
    *found = id > 0;
  return id > 0 ? static_cast<int>(children_of(id).second) : 0;
}

bool XmlTree::child_names(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const int id = resolve(path);
  if (id <= 0)
    return false;
  const auto [children, count] = children_of(id);
  names.reserve(count);
  // Each child gives one name, so names[i] belongs to the child that "@N" reaches with N = i + 1.
  // An id of 0 gets an empty name here, as node_name would answer with the root's.
  for (uint32_t i = 0; i < count; ++i)
    names.push_back(children[i] == 0 ? std::string() : node_name(static_cast<int>(children[i])));
  return true;
}

int XmlTree::attribute_count(std::string_view path, bool* found) const {
  const int id = resolve(path);
  if (found)
    *found = id > 0;
  return id > 0 ? static_cast<int>(xml_entry::read(entry_of(id)).attribute_count) : 0;
}

bool XmlTree::attribute_names(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const int id = resolve(path);
  if (id <= 0)
    return false;
  const xml_entry::Entry entry = xml_entry::read(entry_of(id));
  const char* at = entry.attributes;
  names.reserve(entry.attribute_count);
  // next_attribute moves at on to the following attribute, so the entry has to be read in order,
  // and attribute_count is what stops the loop.
  for (uint32_t i = 0; i < entry.attribute_count; ++i)
    names.emplace_back(xml_entry::Entry::next_attribute(at).first);
  return true;
}

bool XmlTree::get_attribute(std::string_view path, std::string_view name,
                            std::string& value) const {
  const int id = resolve(path);
  if (id <= 0)
    return false;
  const xml_entry::Entry entry = xml_entry::read(entry_of(id));
  const char* at = entry.attributes;
  for (uint32_t i = 0; i < entry.attribute_count; ++i) {
    const auto [attribute, attribute_value] = xml_entry::Entry::next_attribute(at);
    if (attribute == name) {
      value = std::string(attribute_value);
      return true;
    }
  }
  return false;
}

bool XmlTree::add_child(std::string_view path, std::string_view name, std::string_view text) {
  int parent = resolve(path);
  if (parent < 0)
    return false;
  // The element is created empty and then filled by set_fields, which leaves its attribute list
  // empty.
  int child = add_element(parent);
  return child > 0 && set_fields(child, name, text);
}

bool XmlTree::add_attribute(std::string_view path, std::string_view name, std::string_view value) {
  const int id = resolve(path);
  if (id <= 0)
    return false;
  // Attribute edits share this pattern: read the parts as views, change the list, write a whole
  // new entry. The views stay valid until write_parts, and name and value need only live until it
  // returns.
  Parts parts = parts_of(id);
  parts.attributes.emplace_back(name, value);
  write_parts(id, parts);
  return true;
}

bool XmlTree::set_name(std::string_view path, std::string_view new_name) {
  int id = resolve(path);
  return id > 0 && set_fields(id, new_name);
}

bool XmlTree::set_text(std::string_view path, std::string_view text) {
  int id = resolve(path);
  // nullopt keeps the name, whereas an empty text would replace the present one with nothing.
  return id > 0 && set_fields(id, std::nullopt, text);
}

namespace {

// The first attribute of that name in an element's parts; null when there is none.
template <typename Attributes> auto* find_attribute(Attributes& attributes, std::string_view name) {
  // The result points into the caller's vector, so a change through it alters the parts directly;
  // adding or erasing attributes invalidates it.
  auto it = attributes.begin();
  while (it != attributes.end() && it->first != name)
    ++it;
  return it == attributes.end() ? nullptr : &*it;
}

} // namespace

bool XmlTree::set_attribute(std::string_view path, std::string_view name, std::string_view value) {
  const int id = resolve(path);
  if (id <= 0)
    return false;
  Parts parts = parts_of(id);
  auto* attribute = find_attribute(parts.attributes, name);
  if (!attribute)
    return false;
  // This changes only the local parts. The tree keeps its old value until write_parts stores the
  // new entry.
  attribute->second = value;
  write_parts(id, parts);
  return true;
}

bool XmlTree::rename_attribute(std::string_view path, std::string_view name,
                               std::string_view new_name) {
  const int id = resolve(path);
  if (id <= 0)
    return false;
  Parts parts = parts_of(id);
  auto* attribute = find_attribute(parts.attributes, name);
  if (!attribute)
    return false;
  // The new name is not compared with the others: renaming b to a beside an existing a leaves two,
  // and lookups then find the one that comes first.
  attribute->first = new_name;
  write_parts(id, parts);
  return true;
}

bool XmlTree::delete_attribute(std::string_view path, std::string_view name) {
  const int id = resolve(path);
  if (id <= 0)
    return false;
  Parts parts = parts_of(id);
  auto* attribute = find_attribute(parts.attributes, name);
  if (!attribute)
    return false;
  // The pointer's distance from data() is the index to erase: the second of three attributes gives
  // 1, and the third moves down, keeping the order.
  parts.attributes.erase(parts.attributes.begin() + (attribute - parts.attributes.data()));
  write_parts(id, parts);
  return true;
}

bool XmlTree::delete_node(std::string_view path) {
  int id = resolve(path);
  if (id < 0)
    return false;
  // delete_element reports nothing, so true means that the path was found, not that an element was
  // removed.
  delete_element(id);
  return true;
}

} // namespace kestrani
