#include "generation/picture_prefetch.h"

#include "core/file_io.h"
#include "generation/description.h"
#include "generation/main_pictures.h"
#include "web/retry.h"

#include <atomic>
#include <cstdio>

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

PicturePrefetch::~PicturePrefetch() {
  for (const auto& [key, results] : results_)
    for (const Result& result : results)
      if (!result.file.empty())
        std::remove(result.file.c_str());
}

void PicturePrefetch::put(const std::string& url, PictureRound round, FetchAttempt attempt) {
  results_[{url, round}].push_back({std::move(attempt), std::string()});
}

void PicturePrefetch::put_file(const std::string& url, std::string path) {
  FetchAttempt attempt;
  attempt.complete = true;
  attempt.status = 200;
  results_[{url, PictureRound::First}].push_back({attempt, std::move(path)});
}

std::optional<FetchAttempt> PicturePrefetch::take(const std::string& url, PictureRound round) {
  const auto found = results_.find({url, round});
  if (found == results_.end())
    return std::nullopt;
  Result result = std::move(found->second.front());
  found->second.pop_front();
  if (found->second.empty())
    results_.erase(found);
  if (!result.file.empty()) {
    if (!read_file(result.file, result.attempt.body))
      result.attempt.body.clear();
    std::remove(result.file.c_str());
  }
  return std::move(result.attempt);
}

std::optional<std::string> PicturePrefetch::take_file(const std::string& url) {
  const auto found = results_.find({url, PictureRound::First});
  if (found == results_.end() || found->second.front().file.empty())
    return std::nullopt;
  std::string file = std::move(found->second.front().file);
  found->second.pop_front();
  if (found->second.empty())
    results_.erase(found);
  return file;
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
  const std::vector<std::string> main =
      main_picture_addresses(answer, static_cast<size_t>(item.state.pictures_per_offer()));
  urls.insert(urls.end(), main.begin(), main.end());
  if (urls.empty())
    return !item.cancelled();

  RetryHooks hooks = hooks_of(item);
  // Each main picture that arrives goes to a file of its own at once; one that
  // cannot be written stays in memory.
  std::vector<std::string> files(urls.size());
  hooks.finished = [&](size_t i, FetchAttempt& result) {
    if (i < described.size() || i >= urls.size() || no_picture(result))
      return;
    static std::atomic<unsigned long long> counter{0};
    const std::string path =
        path_in_folder(item.picture_folder, "~picture-" + std::to_string(++counter) + ".part");
    if (!write_file_unsynced(path, result.body, nullptr))
      return;
    files[i] = path;
    result.body = Bytes();
  };
  auto remove_files = [&] {
    for (const std::string& file : files)
      if (!file.empty())
        std::remove(file.c_str());
  };
  GenerationFetch& fetch = item.fetcher();
  std::vector<FetchAttempt> results = fetch.download_pictures(urls, PictureRound::First, hooks);
  hooks.finished = nullptr;
  if (item.cancelled()) {
    remove_files();
    return false;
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
    second = fetch.download_pictures(again, PictureRound::Again, hooks);
    if (item.cancelled()) {
      remove_files();
      return false;
    }
  }

  for (size_t i = 0; i < urls.size(); ++i) {
    if (!files[i].empty())
      item.prefetched->put_file(urls[i], files[i]);
    else
      item.prefetched->put(urls[i], PictureRound::First, std::move(results[i]));
  }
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
