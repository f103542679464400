#include "generation/picture_prefetch.h"

#include "generation/description.h"
#include "generation/main_pictures.h"
#include "web/retry.h"

namespace kestrani {
namespace {

constexpr int kRetryThenDelete = 3;

RetryHooks hooks_of(const ItemContext& item) {
  RetryHooks hooks{item.cancel, item.pass_gate};
  hooks.session = item.session;
  hooks.paused = item.paused;
  return hooks;
}

} // namespace

void PicturePrefetch::put(const std::string& url, PictureRound round, FetchAttempt attempt) {
  results_[{url, round}].push_back(std::move(attempt));
}

std::optional<FetchAttempt> PicturePrefetch::take(const std::string& url, PictureRound round) {
  const auto found = results_.find({url, round});
  if (found == results_.end())
    return std::nullopt;
  FetchAttempt attempt = std::move(found->second.front());
  found->second.pop_front();
  if (found->second.empty())
    results_.erase(found);
  return attempt;
}

bool no_picture(const FetchAttempt& download) {
  return is_transient_failure(download) || download.status >= 400 || download.body.empty();
}

bool prefetch_item_pictures(const XmlTree& answer, const ItemContext& item,
                            RegexMatcher& picture_matcher, RegexMatcher& cjk_matcher) {
  if (!item.prefetched || !item.session)
    return !item.cancelled();
  const std::vector<std::string> described =
      planned_description_downloads(answer, item, picture_matcher, cjk_matcher);
  std::vector<std::string> urls = described;
  const std::vector<std::string> main = main_picture_addresses(answer);
  urls.insert(urls.end(), main.begin(), main.end());
  if (urls.empty())
    return !item.cancelled();

  const RetryHooks hooks = hooks_of(item);
  GenerationFetch& fetch = item.fetcher();
  std::vector<FetchAttempt> results = fetch.download_pictures(urls, PictureRound::First, hooks);
  if (item.cancelled())
    return false;

  // Mode 3 asks once more for every description picture that gave nothing.
  std::vector<std::string> again;
  if (item.state.desc_picture_failure_mode() == kRetryThenDelete) {
    for (size_t i = 0; i < described.size(); ++i) {
      if (no_picture(results[i]))
        again.push_back(described[i]);
    }
  }
  std::vector<FetchAttempt> second;
  if (!again.empty()) {
    second = fetch.download_pictures(again, PictureRound::Again, hooks);
    if (item.cancelled())
      return false;
  }

  for (size_t i = 0; i < urls.size(); ++i)
    item.prefetched->put(urls[i], PictureRound::First, std::move(results[i]));
  for (size_t i = 0; i < again.size(); ++i)
    item.prefetched->put(again[i], PictureRound::Again, std::move(second[i]));
  return true;
}

FetchAttempt item_picture_download(const ItemContext& item, const std::string& url,
                                   PictureRound round) {
  if (item.prefetched) {
    if (std::optional<FetchAttempt> ready = item.prefetched->take(url, round))
      return std::move(*ready);
  }
  return item.fetcher().download_picture(url, round, hooks_of(item));
}

} // namespace kestrani
