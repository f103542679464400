#include "generation/item_context.h"

#include "core/time_text.h"

namespace kestrani {

void ItemContext::log(const std::string& message) const {
  state.append_log(time_text(clock) + message);
}

std::string ItemContext::position() const {
  return std::to_string(item_number) + "/" + std::to_string(total);
}

bool ItemContext::cancelled() const {
  return cancel != nullptr && cancel->load();
}

bool ItemContext::may_download() const {
  if (pass_gate && !pass_gate())
    return false;
  return !cancelled();
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  // An empty folder must not turn into the file system's root.
  return folder.empty() ? name : folder + "/" + name;
}

} // namespace kestrani
