#pragma once

#include "generation/generation_fetch.h"
#include "generation/item_context.h"
#include "web/web_fetch.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kestrani {

class XmlTree;
class RegexMatcher;

// An item's picture downloads made ahead of time, all at once, and handed out
// in the order the item's steps ask for them. Owned by the worker for one item.
class PicturePrefetch {
public:
  PicturePrefetch() = default;
  PicturePrefetch(const PicturePrefetch&) = delete;
  PicturePrefetch& operator=(const PicturePrefetch&) = delete;
  // Removes the files of results never taken.
  ~PicturePrefetch();

  void put(const std::string& url, PictureRound round, FetchAttempt attempt);
  // A first-round result whose bytes were already written to the file at path.
  void put_file(const std::string& url, std::string path);
  // The oldest result for the address and round not yet taken, if any (its
  // bytes read back when they went to a file).
  std::optional<FetchAttempt> take(const std::string& url, PictureRound round);
  // The file of the oldest first-round result for the address when that
  // result went to a file; nothing is taken otherwise. The file is the
  // caller's from then on.
  std::optional<std::string> take_file(const std::string& url);
  bool empty() const { return results_.empty(); }

private:
  struct Result {
    FetchAttempt attempt;
    std::string file; // not empty: the bytes are in this file
  };
  std::map<std::pair<std::string, PictureRound>, std::deque<Result>> results_;
};

// Downloads, all at once through the item's session, every picture its steps
// will ask for: the description pictures of both passes (when they are taken)
// and the main pictures; then, when failure mode 3 is in force, the one further
// attempt of each description picture that failed. The results go to the
// item's prefetch store. False when the run was stopped (nothing is kept then).
// The main pictures go to files in the picture folder as each one finishes, so
// that no more than the transfers in flight are held in memory.
bool prefetch_item_pictures(const XmlTree& answer, const ItemContext& item,
                            RegexMatcher& picture_matcher, RegexMatcher& cjk_matcher);

// A picture download for one of the item's steps: the prefetched result when
// there is one, otherwise a download made now (through the item's session when
// it has one). Either way it came through the item's fetcher.
FetchAttempt item_picture_download(const ItemContext& item, const std::string& url,
                                   PictureRound round);

// Whether a download gave no picture: a failure, an error status or no bytes.
bool no_picture(const FetchAttempt& download);

} // namespace kestrani
