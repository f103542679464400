#include "generation/item_context.h"

#include "generation/run_log.h"

namespace kestrani {

void ItemContext::log(std::string_view message) const {
  RunLog{state, clock}.append(message);
}

std::string ItemContext::position() const {
  return item_position(item_number, total);
}

GenerationFetch& ItemContext::fetcher() const {
  return fetch ? *fetch : web_generation_fetch();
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
