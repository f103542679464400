#include "xml/xml_tree.h"

#include <utility>

namespace kestrani {

void XmlTree::clear() {
  nodes_.clear();
  released_.clear();
  free_.clear();
  root_id_ = 0;
  cdata_.clear();
  cdata_token_.clear();
}

bool XmlTree::new_document(std::string_view root_name) {
  if (root_name.empty())
    return false;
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
  XmlNode root;
  root.name = std::string(root_name);
  root.id = 1;
  nodes_.push_back(std::move(root));
  released_.push_back(0);
  root_id_ = 1;
  return true;
}

std::string XmlTree::root_name(bool* found) const {
  const XmlNode* root = node_at(live_id(0));
  if (found)
    *found = root != nullptr;
  return root ? root->name : std::string();
}

int XmlTree::live_id(int id) const {
  if (id == 0)
    id = root_id_;
  if (id < 1 || id > table_size() || released_[id - 1])
    return -1;
  return id;
}

XmlNode* XmlTree::node_at(int id) {
  return id >= 1 && id <= table_size() ? &nodes_[id - 1] : nullptr;
}

const XmlNode* XmlTree::node_at(int id) const {
  return id >= 1 && id <= table_size() ? &nodes_[id - 1] : nullptr;
}

int XmlTree::node_check(int id) const {
  int live = live_id(id);
  if (live < 0)
    return -1;
  return live == root_id_ ? 0 : 1;
}

std::optional<XmlNode> XmlTree::node_copy(int id) const {
  const XmlNode* node = node_at(live_id(id));
  if (!node)
    return std::nullopt;
  return *node;
}

std::string XmlTree::node_name(int id) const {
  const XmlNode* node = node_at(live_id(id));
  return node ? node->name : std::string();
}

int XmlTree::add_element(int parent) {
  int parent_id = live_id(parent);
  if (parent_id < 0)
    return -1;
  int id;
  if (!free_.empty()) {
    id = free_.front();
    free_.pop_front();
    released_[id - 1] = 0;
    nodes_[id - 1] = XmlNode{};
  } else {
    nodes_.emplace_back();
    released_.push_back(0);
    id = table_size();
  }
  XmlNode& node = nodes_[id - 1];
  node.parent = parent_id;
  node.id = id;
  nodes_[parent_id - 1].children.push_back(id);
  return id;
}

void XmlTree::delete_element(int id) {
  int target = live_id(id);
  if (target < 0 || target == root_id_)
    return;
  int parent_id = nodes_[target - 1].parent;
  if (parent_id != 0 && live_id(parent_id) == parent_id) {
    auto& siblings = nodes_[parent_id - 1].children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == target) {
        siblings.erase(it);
        break;
      }
    }
  }
  // Depth first, in child order, with an explicit stack: a document may be
  // nested far deeper than the call stack allows.
  std::vector<int> pending{target};
  while (!pending.empty()) {
    int current = pending.back();
    pending.pop_back();
    if (current < 1 || current > table_size() || released_[current - 1])
      continue;
    released_[current - 1] = 1;
    free_.push_back(current);
    const auto& children = nodes_[current - 1].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back(*it);
  }
}

bool XmlTree::set_fields(int id, std::optional<std::string_view> name,
                         std::optional<std::string_view> text,
                         const std::vector<XmlAttribute>* attributes) {
  XmlNode* node = node_at(live_id(id));
  if (!node)
    return false;
  if (name)
    node->name = std::string(*name);
  if (text)
    node->text = std::string(*text);
  if (attributes)
    node->attributes = *attributes;
  return true;
}

} // namespace kestrani
