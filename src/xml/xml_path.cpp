// Path operations: a "/"-separated path resolved from the root down to one
// element, and the reads and edits made through it.

#include "xml/xml_tree.h"

#include "core/text.h"

namespace kestrani {
namespace {

// The steps of a path, one at a time: an empty step lies between two adjacent
// "/" and before a leading "/"; a trailing "/" adds none. Read in place, as
// paths are resolved many times for every item.
class PathSteps {
public:
  explicit PathSteps(std::string_view path)
      : rest_(path.ends_with('/') ? path.substr(0, path.size() - 1) : path), more_(!path.empty()) {}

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

int XmlTree::resolve(std::string_view path) const {
  if (path.empty())
    return -1;
  PathSteps steps(path);
  int current = -1; // at the top: no element yet
  std::string_view step;
  while (steps.next(step)) {
    int next = -1;
    if (step.starts_with("@#")) {
      if (step == "@#0") {
        next = live_id(0);
      } else {
        long long id = integer_value(step.substr(2));
        if (id >= 1 && id <= table_size())
          next = live_id(static_cast<int>(id));
      }
    } else if (step.starts_with("@")) {
      long long number = integer_value(step.substr(1));
      if (step.size() > 1 && number >= 1) {
        if (current < 0) {
          if (number == 1)
            next = live_id(0);
        } else {
          const auto& children = nodes_[current - 1].children;
          if (number <= static_cast<long long>(children.size()))
            next = live_id(children[number - 1]);
        }
      }
    } else if (current < 0) {
      const XmlNode* root = node_at(live_id(0));
      if (root && root->name == step)
        next = root_id_;
    } else {
      for (int child : nodes_[current - 1].children) {
        const XmlNode* node = node_at(live_id(child));
        if (node && node->name == step) {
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

std::string XmlTree::get_text(std::string_view path) const {
  const XmlNode* node = node_at(resolve(path));
  return node ? node->text : std::string();
}

namespace {

// The length of one of a node's lists; 0 (and *found false) when there is no node.
template <typename List>
int list_size(const XmlNode* node, const List XmlNode::*list, bool* found) {
  if (found)
    *found = node != nullptr;
  return node ? static_cast<int>((node->*list).size()) : 0;
}

} // namespace

int XmlTree::child_count(std::string_view path, bool* found) const {
  return list_size(node_at(resolve(path)), &XmlNode::children, found);
}

bool XmlTree::child_names(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const XmlNode* node = node_at(resolve(path));
  if (!node)
    return false;
  for (int child : node->children)
    names.push_back(child == 0 ? std::string() : node_name(child));
  return true;
}

int XmlTree::attribute_count(std::string_view path, bool* found) const {
  return list_size(node_at(resolve(path)), &XmlNode::attributes, found);
}

bool XmlTree::attribute_names(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const XmlNode* node = node_at(resolve(path));
  if (!node)
    return false;
  for (const XmlAttribute& attribute : node->attributes)
    names.push_back(attribute.name);
  return true;
}

namespace {

template <typename Attributes> auto find_attribute(Attributes& attributes, std::string_view name) {
  auto it = attributes.begin();
  while (it != attributes.end() && it->name != name)
    ++it;
  return it;
}

// The node's first attribute of that name; null when there is no node or no such attribute.
template <typename Node> auto* attribute_of(Node* node, std::string_view name) {
  decltype(&*node->attributes.begin()) found = nullptr;
  if (node) {
    auto it = find_attribute(node->attributes, name);
    if (it != node->attributes.end())
      found = &*it;
  }
  return found;
}

} // namespace

bool XmlTree::get_attribute(std::string_view path, std::string_view name,
                            std::string& value) const {
  const XmlAttribute* attribute = attribute_of(node_at(resolve(path)), name);
  if (!attribute)
    return false;
  value = attribute->value;
  return true;
}

bool XmlTree::add_child(std::string_view path, std::string_view name, std::string_view text) {
  int parent = resolve(path);
  if (parent < 0)
    return false;
  int child = add_element(parent);
  return child > 0 && set_fields(child, name, text);
}

bool XmlTree::add_attribute(std::string_view path, std::string_view name, std::string_view value) {
  XmlNode* node = node_at(resolve(path));
  if (!node)
    return false;
  node->attributes.push_back({std::string(name), std::string(value)});
  return true;
}

bool XmlTree::set_name(std::string_view path, std::string_view new_name) {
  int id = resolve(path);
  return id > 0 && set_fields(id, new_name);
}

bool XmlTree::set_text(std::string_view path, std::string_view text) {
  int id = resolve(path);
  return id > 0 && set_fields(id, std::nullopt, text);
}

bool XmlTree::set_attribute(std::string_view path, std::string_view name, std::string_view value) {
  XmlAttribute* attribute = attribute_of(node_at(resolve(path)), name);
  if (!attribute)
    return false;
  attribute->value = std::string(value);
  return true;
}

bool XmlTree::rename_attribute(std::string_view path, std::string_view name,
                               std::string_view new_name) {
  XmlAttribute* attribute = attribute_of(node_at(resolve(path)), name);
  if (!attribute)
    return false;
  attribute->name = std::string(new_name);
  return true;
}

bool XmlTree::delete_attribute(std::string_view path, std::string_view name) {
  XmlNode* node = node_at(resolve(path));
  if (!node)
    return false;
  auto it = find_attribute(node->attributes, name);
  if (it == node->attributes.end())
    return false;
  node->attributes.erase(it);
  return true;
}

bool XmlTree::delete_node(std::string_view path) {
  int id = resolve(path);
  if (id < 0)
    return false;
  delete_element(id);
  return true;
}

} // namespace kestrani
