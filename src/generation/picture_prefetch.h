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
  void put(const std::string& url, PictureRound round, FetchAttempt attempt);
  // The oldest result for the address and round not yet taken, if any (its
  // body may be in a file not yet named: see FetchAttempt::body_file).
  std::optional<FetchAttempt> take(const std::string& url, PictureRound round);
  bool empty() const { return results_.empty(); }

private:
  std::map<std::pair<std::string, PictureRound>, std::deque<FetchAttempt>> results_;
};

// Downloads, all at once through the item's session, every picture its steps
// will ask for: the description pictures of both passes (when they are taken)
// and the main pictures, each up to the item's cap; then, when failure mode 3
// is in force, the one further attempt of each description picture that
// failed. The results go to the item's prefetch store. False when the run was
// stopped (nothing is kept then). Each body goes to an unnamed file in the
// folder its picture will be named in as it arrives, so that no more than the
// transfers in flight are held in memory, whatever the pictures' sizes.
bool prefetch_item_pictures(const XmlTree& answer, const ItemContext& item,
                            RegexMatcher& picture_matcher, RegexMatcher& cjk_matcher);

// A picture download for one of the item's steps: the prefetched result when
// there is one, otherwise a download made now (through the item's session when
// it has one). Either way it came through the item's fetcher.
FetchAttempt item_picture_download(const ItemContext& item, const std::string& url,
                                   PictureRound round);

// Whether a download gave no picture: a failure, an error status or no bytes.
bool no_picture(const FetchAttempt& download);

// Gives a picture download's bytes the name path: its body file is named, or
// its body in memory written. False with the reason in error otherwise (the
// path is left as it was).
bool save_picture(const FetchAttempt& download, const std::string& path, std::string* error);

// The first bytes of a picture download, enough to tell its type.
std::string_view picture_head(const FetchAttempt& download);

} // namespace kestrani
