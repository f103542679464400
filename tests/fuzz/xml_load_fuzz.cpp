// Any bytes through XmlTree::load with both option extremes, then serialising,
// the path reads of the generation run and the walk by deletion.

#include "xml/xml_tree.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool lenient : {true, false}) {
    kestrani::XmlTree tree;
    if (!tree.load(input, lenient, lenient))
      continue;
    const std::string text = tree.to_text();
    (void)tree.to_bytes();
    std::vector<std::string> names;
    tree.child_names("@1", names);
    for (const std::string& name : names) {
      const std::string path = "@1/" + name;
      (void)tree.get_text(path);
      (void)tree.child_count(path);
      std::string value;
      tree.get_attribute(path, "id", value);
    }
    (void)tree.get_text("@#1");
    (void)tree.get_text("@1/@1/@1");
    // Walk the first child's repeated elements away, then edit what is left.
    int rounds = 0;
    while (tree.delete_node("@1/@1") && tree.child_count("@1") > 0 && ++rounds < 1000) {
    }
    tree.add_child("@1", "n", "<t>");
    tree.set_attribute("@1", "id", "1");
    kestrani::XmlTree again;
    again.load(tree.to_bytes(), false, lenient);
    (void)again.to_text();
    (void)text;
  }
  return 0;
}
