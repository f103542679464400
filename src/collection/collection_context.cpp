#include "collection/collection_context.h"

#include "core/time_text.h"

namespace kestrani {

std::string duplicates_skipped_text(size_t count) {
  return "  " + std::string(kDuplicatesSkipped) + std::to_string(count) + " 个\r\n";
}

std::optional<std::string> CollectionContext::fetch(const std::string& address,
                                                    const std::atomic<bool>* cancel) const {
  if (fetch_page)
    return fetch_page(address, cancel);
  return kestrani::fetch_page(address, cancel);
}

void CollectionContext::log_not_fetched(const std::string& address) const {
  log(std::string(kPageNotFetched) + address + "\r\n");
}

void CollectionContext::log(std::string_view message) const {
  std::string line = time_text(clock);
  line.append(message);
  state.append_log(line);
}

} // namespace kestrani
