/*
 * Downloads an item's description and main pictures in batches ahead of their use, and hands the
 * results out later one at a time. prefetch_item_pictures gathers the addresses, runs a first
 * round and sometimes a second, and stores each result under its address and round.
 * item_picture_download takes from that store first and downloads directly when it has nothing
 * left. The prefetch therefore has to run before the pictures are asked for, or it saves nothing.
 */
#include "generation/picture_prefetch.h"

#include "core/file_io.h"
#include "generation/description.h"
#include "generation/main_pictures.h"
#include "web/retry.h"

#include <filesystem>
#include <system_error>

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

// An address that occurs twice in an item gets two entries, queued in the order they were put.
void PicturePrefetch::put(const std::string& url, PictureRound round, FetchAttempt attempt) {
  results_[{url, round}].push_back(std::move(attempt));
}

std::optional<FetchAttempt> PicturePrefetch::take(const std::string& url, PictureRound round) {
  const auto found = results_.find({url, round});
  if (found == results_.end())
    return std::nullopt;
  FetchAttempt result = std::move(found->second.front());
  found->second.pop_front();
  // Dropping an emptied queue keeps front() above valid, because a key that is found always has an
  // entry. After two puts, the third take returns nothing.
  if (found->second.empty())
    results_.erase(found);
  return result;
}

// An answer with status 200 but an empty body counts as no picture too.
bool no_picture(const FetchAttempt& download) {
  return is_transient_failure(download) || download.status >= 400 || body_size(download) == 0;
}

bool save_picture(const FetchAttempt& download, const std::string& path, std::string* error) {
  if (download.body_file)
    return download.body_file->name(path, error);
  return write_file_unsynced(path, download.body, error);
}

std::string_view picture_head(const FetchAttempt& download) {
  if (download.body_file)
    return download.body_file->head();
  // This view points into the download's own body, so the download must outlive it.
  return std::string_view(download.body).substr(0, PendingFile::kHeadBytes);
}

bool prefetch_item_pictures(const XmlTree& answer, const ItemContext& item,
                            RegexMatcher& picture_matcher, RegexMatcher& cjk_matcher) {
  // Without a store or a session nothing is fetched ahead, which is not a failure: false means
  // only that the item was cancelled.
  if (!item.prefetched || !item.session)
    return !item.cancelled();
  const std::vector<std::string> described =
      planned_description_downloads(answer, item, picture_matcher, cjk_matcher);
  // Description addresses come first, so an index below described.size() marks a description
  // picture, both for the body folder and for the second round.
  std::vector<std::string> urls = described;
  const std::vector<std::string> main =
      main_picture_addresses(answer, static_cast<size_t>(item.state.pictures_per_offer()));
  urls.insert(urls.end(), main.begin(), main.end());
  if (urls.empty())
    return !item.cancelled();

  RetryHooks hooks = hooks_of(item);
  // Each body goes to a file in the folder its picture is named in.
  bool folder_created = false;
  const std::string described_folder =
      described.empty() ? std::string() : make_description_folder(item, &folder_created);
  // A stop keeps nothing: the folder made for the bodies goes too.
  auto stopped = [&] {
    // remove deletes a folder only when it is empty, so the callers drop the results, and with
    // them their files, first.
    std::error_code ignored;
    if (folder_created)
      std::filesystem::remove(described_folder, ignored);
    return false;
  };
  hooks.body_folder = [&](size_t i) {
    return i < described.size() ? described_folder : item.picture_folder;
  };
  GenerationFetch& fetch = item.fetcher();
  std::vector<FetchAttempt> results = fetch.download_pictures(urls, PictureRound::First, hooks);
  if (item.cancelled()) {
    results.clear(); // their files first, then the folder
    return stopped();
  }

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
    // Indexes now count within again, not urls, so the earlier hook would sort them wrongly. All
    // of these are description pictures.
    hooks.body_folder = [&](size_t) { return described_folder; };
    second = fetch.download_pictures(again, PictureRound::Again, hooks);
    if (item.cancelled()) {
      results.clear();
      second.clear();
      return stopped();
    }
  }

  // The store is filled only after the last cancel check, so a stopped item leaves no results in
  // it.
  for (size_t i = 0; i < urls.size(); ++i)
    item.prefetched->put(urls[i], PictureRound::First, std::move(results[i]));
  for (size_t i = 0; i < again.size(); ++i)
    item.prefetched->put(again[i], PictureRound::Again, std::move(second[i]));
  return true;
}

FetchAttempt item_picture_download(const ItemContext& item, const std::string& url,
                                   PictureRound round) {
  if (item.prefetched) {
    // Each stored result serves one call; a further call for the same address and round downloads
    // again.
    if (std::optional<FetchAttempt> ready = item.prefetched->take(url, round))
      return std::move(*ready);
  }
  return item.fetcher().download_picture(url, round, hooks_of(item));
}

} // namespace kestrani
