/*
 * Cuts a path after its last slash and the name at its first dot: "a/b.tar.gz" gives "a/" and "b".
 */
#include "core/save_path.h"

namespace kestrani {

SavePathParts split_save_path(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Without a slash the whole path is the name.
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  SavePathParts parts;
  parts.folder = std::string(path.substr(0, name_start));
  const std::string_view name = path.substr(name_start);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos)
    parts.base_name = std::string(name.substr(0, dot));
  return parts;
}

} // namespace kestrani
