#pragma once

#include "generation/item_context.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

class XmlTree;
class RegexMatcher;

// The addresses ("http://" + download address) of the description pictures
// process_description will download for this item, in the order it will ask
// for them, as far as they can be known before it runs: every match of the
// first pass, and those of the second pass that the first pass cannot change.
// Empty when the description's pictures are not taken. At most the item's
// description picture cap (AppState::desc_pictures_per_offer) of them.
std::vector<std::string> planned_description_downloads(const XmlTree& answer,
                                                       const ItemContext& item,
                                                       RegexMatcher& picture_matcher,
                                                       RegexMatcher& cjk_matcher);

// The description column of one item. Reads the description HTML from the
// answer, flattens it to one CSV-ready line and, when "下载描述图片" is checked,
// downloads the pictures it references into the item picture folder and points
// its links at the local files. Logs its progress to the item's state.
//
// Both matchers are the worker's own; their patterns are replaced here. When
// the run is stopped the description is returned as far as it got, at once.
std::string process_description(XmlTree& answer, const ItemContext& item,
                                RegexMatcher& picture_matcher, RegexMatcher& cjk_matcher);

// The answer's description text made fit for one quoted CSV field: entities
// decoded, ASCII commas made full-width, line breaks (and stray CRs) removed,
// double quotes doubled.
std::string clean_description(std::string_view details);

// File systems refuse names longer than 255 bytes, which a title of 85 Chinese
// characters already reaches; folder names stay well below that.
inline constexpr size_t kMaxItemFolderNameBytes = 120;

// Whether a title's byte is left out of the item picture folder's name: ASCII
// control characters and DEL, and / \ . % blank : " ' < > & ? # * |, each of
// which would break a path or the description's src="file:///…" attribute.
// Bytes of multi-byte UTF-8 characters are kept.
bool unsafe_in_folder_name(char c);

// The title with every byte unsafe_in_folder_name names removed, cut to at most
// kMaxItemFolderNameBytes at a character boundary: the name of the folder that
// holds the item's description pictures.
std::string item_folder_name(std::string_view title);

// The folder of the item's description pictures (in its picture folder, named
// by item_folder_name), made the first time the item asks for it; created (when
// given) tells whether this call made it.
std::string make_description_folder(const ItemContext& item, bool* created = nullptr);

// The address a description picture is fetched from. addr is the address as
// matched, without "http://". With no Chinese character in it, every "amp;" is
// removed; otherwise each Chinese character is percent-encoded in GBK and the
// rest is kept as it is.
std::string description_picture_address(std::string_view addr, RegexMatcher& cjk_matcher);

} // namespace kestrani
