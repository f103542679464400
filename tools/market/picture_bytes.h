#pragma once

#include "core/bytes.h"
#include "market/catalogue.h"

#include <cstdint>
#include <string>

namespace kestrani::market {

// A real picture of the format, about `size` bytes long (never less than the
// format's minimum): a valid JPEG, PNG, GIF or BMP whose pixels or padding come
// from `seed`, so equal arguments give equal bytes.
Bytes picture_bytes(PictureFormat format, size_t size, uint64_t seed);

std::string picture_content_type(PictureFormat format);

// The page a picture host sends instead of a picture (status 200).
Bytes picture_error_page();

} // namespace kestrani::market
