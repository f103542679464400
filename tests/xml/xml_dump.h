#pragma once

#include "xml/xml_tree.h"

#include <string>

namespace kestrani::test {

// The whole element table in one line, for comparing trees in tables of cases:
// "root=3 | 1:b^3 'x' | 2:c^3 '' | 3:a^0 '' [1,2]". Each element is
// id:name^parent, its text in quotes, its attributes as {name=value} and its
// children in brackets; released ids are marked with "~".
inline std::string dump(const XmlTree& tree) {
  std::string out = "root=" + std::to_string(tree.root_id());
  for (int id = 1; id <= tree.table_size(); ++id) {
    out += " | " + std::to_string(id);
    auto node = tree.node_copy(id);
    if (!node) {
      out += "~";
      continue;
    }
    out += ":" + node->name + "^" + std::to_string(node->parent) + " '" + node->text + "'";
    for (const auto& attribute : node->attributes)
      out += " {" + attribute.name + "=" + attribute.value + "}";
    if (!node->children.empty()) {
      out += " [";
      for (size_t i = 0; i < node->children.size(); ++i)
        out += (i ? "," : "") + std::to_string(node->children[i]);
      out += "]";
    }
  }
  return out;
}

} // namespace kestrani::test
