#pragma once

#include "generation/item_context.h"

#include <string>
#include <vector>

namespace kestrani {

class XmlTree;

// Downloads the offer's main pictures into the picture folder, one file per
// imageList element of the answer, and returns the package's picture column:
// name + ":1:" + position + ":|;" per picture saved, positions from 0. The
// answer's imageList elements are consumed. A download is asked again after a
// failure that may pass; a picture that still fails (or cannot be written) gets
// neither a file nor an entry, and a log line names its address. When the run is
// stopped the column is returned as far as it got, at once. Past the item's
// pictures_per_offer the rest are left alone, named by one log line. A picture
// fetched ahead into a file is moved to its name, never read into memory.
std::string download_main_pictures(XmlTree& answer, const ItemContext& item);

// The addresses download_main_pictures will fetch, in its order, without
// consuming the answer; at most limit of them.
std::vector<std::string> main_picture_addresses(const XmlTree& answer,
                                                size_t limit = static_cast<size_t>(-1));

// The millisecond value a main picture is named by: the clock's epoch time in
// milliseconds, or one more than the value handed out last in this process when
// that is not smaller, so that no two pictures share a name. Safe from any thread.
long long next_picture_millisecond(const Clock& clock);

// The main picture file extension for a package type: ".ali" for type 4, ".tbi" otherwise.
const char* main_picture_extension(int package_type);

} // namespace kestrani
