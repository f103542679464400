// Serialising an XmlTree: the gb2312 declaration and the elements written
// without indentation, escaping or empty-element tags.

#include "xml/xml_tree.h"

#include "core/codepage.h"
#include "core/file_io.h"

#include <utility>

namespace kestrani {

std::string XmlTree::to_text() const {
  const XmlNode* root = node_at(live_id(0));
  if (!root || root->name.empty())
    return {};
  std::string out = R"(<?xml version="1.0" encoding="gb2312"?>)";

  // (element, next child to write); an explicit stack keeps deep documents off
  // the call stack.
  std::vector<std::pair<const XmlNode*, size_t>> open;
  auto write_start = [&](const XmlNode& node) {
    out.push_back('<');
    out.append(node.name);
    for (const XmlAttribute& attribute : node.attributes) {
      out.push_back(' ');
      out.append(attribute.name);
      out.append("=\"");
      out.append(attribute.value);
      out.push_back('"');
    }
    out.push_back('>');
    if (node.text.find('<') != std::string::npos) {
      out.append("<![CDATA[");
      out.append(node.text);
      out.append("]]>");
    } else {
      out.append(node.text);
    }
    open.emplace_back(&node, 0);
  };
  write_start(*root);
  while (!open.empty()) {
    auto& [node, next] = open.back();
    if (next < node->children.size()) {
      int child = node->children[next++];
      if (const XmlNode* child_node = node_at(live_id(child)); child_node && child != 0)
        write_start(*child_node);
      continue;
    }
    out.append("</");
    out.append(node->name);
    out.push_back('>');
    open.pop_back();
  }
  return out;
}

Bytes XmlTree::to_bytes() const {
  return utf8_to_gbk(to_text());
}

bool XmlTree::save_to_file(const std::string& path) const {
  return write_file_atomically(path, to_bytes());
}

} // namespace kestrani
