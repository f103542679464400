/*
 * Gives the steps of one item their log lines, picture source and go-ahead to download, with
 * fallbacks for the pointers and the gate that may be unset.
 */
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

// The gate may block, so the cancel flag is read after it and also catches a cancellation made
// during the wait. An unset gate is skipped, as calling an empty std::function throws.
bool ItemContext::may_download() const {
  if (pass_gate && !pass_gate())
    return false;
  return !cancelled();
}

void log_pictures_left_out(const ItemContext& item, std::string_view what, int cap,
                           const std::vector<std::string>& left_out) {
  constexpr size_t kNamed = 3;
  std::string named;
  for (size_t i = 0; i < left_out.size() && i < kNamed; ++i)
    named += (i ? " " : "") + left_out[i];
  // With five addresses left out, three are named, 等 follows, and the logged count is still 5.
  if (left_out.size() > kNamed)
    named += " 等";
  item.log(" 线程：" + std::to_string(item.worker_number) + "  第:" + item.position() + " 个宝贝 " +
           std::string(what) + "超过上限 " + std::to_string(cap) + " 张，已略过 " +
           std::to_string(left_out.size()) + " 张：" + named + "\r\n");
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  // An empty folder must not turn into the file system's root.
  return folder.empty() ? name : folder + "/" + name;
}

} // namespace kestrani
