#pragma once

#include <string>
#include <string_view>

namespace kestrani {

struct SavePathParts {
  std::string folder;    // the path up to and including its last "/"
  std::string base_name; // the file name up to its first "."; empty when it has none
};

SavePathParts split_save_path(std::string_view path);

} // namespace kestrani
