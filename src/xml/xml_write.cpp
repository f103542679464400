// Serialising an XmlTree: the gb2312 declaration and the elements written
// without indentation, escaping or empty-element tags.

#include "xml/xml_tree.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "xml/xml_entry.h"

#include <utility>

namespace kestrani {

// Walks the tree depth first: a start tag and its text are written when an element is pushed, the
// end tag when it is popped, so text precedes child elements. An empty tree or a nameless root
// gives an empty string.
std::string XmlTree::to_text() const {
  const int root = live_id(0);
  if (root < 0 || name_of(root).empty())
    return {};
  std::string out = R"(<?xml version="1.0" encoding="gb2312"?>)";

  // (element, next child to write); an explicit stack keeps deep documents off
  // the call stack.
  std::vector<std::pair<int, uint32_t>> open;
  auto write_start = [&](int id) {
    const xml_entry::Entry entry = xml_entry::read(entry_of(id));
    out.push_back('<');
    out.append(entry.name);
    const char* at = entry.attributes;
    for (uint32_t i = 0; i < entry.attribute_count; ++i) {
      const auto [name, value] = xml_entry::Entry::next_attribute(at);
      out.push_back(' ');
      out.append(name);
      out.append("=\"");
      out.append(value);
      out.push_back('"');
    }
    out.push_back('>');
    // Text with a raw "<" would read as a tag, so a<b goes out as <![CDATA[a<b]]>, while a&lt;b is
    // written as it stands.
    if (entry.text.find('<') != std::string_view::npos) {
      out.append("<![CDATA[");
      out.append(entry.text);
      out.append("]]>");
    } else {
      out.append(entry.text);
    }
    open.emplace_back(id, 0);
  };
  write_start(root);
  while (!open.empty()) {
    auto& [id, next] = open.back();
    const auto [children, count] = children_of(id);
    if (next < count) {
      // next is advanced before write_start, whose push onto open may reallocate and leave id and
      // next dangling; the continue fetches them afresh.
      const int child = static_cast<int>(children[next++]);
      if (is_live(child))
        write_start(child);
      continue;
    }
    // Childless elements come here too and are written as <a></a>.
    out.append("</");
    out.append(name_of(id));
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
