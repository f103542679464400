/*
 * Builds image files byte by byte in four formats, close to a wanted size. picture_bytes seeds one
 * DetRandom and hands it to the format's builder, so adding, dropping or moving a draw changes the
 * content that follows. JPEG and GIF keep a one-pixel image and grow by comment filler, which
 * brings them within a few bytes of the size, while PNG and BMP grow by whole pixel rows. The put
 * helpers write the byte order a field needs: big-endian for JPEG and PNG, little-endian for BMP
 * and deflate block lengths.
 */
#include "market/picture_bytes.h"

#include "market/det_random.h"

#include <algorithm>
#include <string_view>

#include <zlib.h>

namespace kestrani::market {

namespace {

void put16be(Bytes& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void put32be(Bytes& out, uint32_t v) {
  put16be(out, v >> 16);
  put16be(out, v & 0xFFFF);
}
void put16le(Bytes& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32le(Bytes& out, uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}

// Printable characters in a fixed random order, from which comment segments
// take their filler: long enough that no two nearby pictures look alike.
const std::string& filler_pool() {
  // Built on the first call and shared after that; the language runs the initialiser once even
  // when threads race for it. The fixed seed keeps the pool independent of the picture.
  static const std::string pool = [] {
    constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    constexpr size_t kPoolBytes = 1 << 20;
    DetRandom random(0x6b657374);
    std::string chars(kPoolBytes, ' ');
    // Writes eight characters per draw with no bound on the inner loop, so kPoolBytes must stay a
    // multiple of 8.
    for (size_t i = 0; i < chars.size(); i += 8) {
      uint64_t bits = random.next();
      for (size_t k = i; k < i + 8; ++k, bits >>= 8)
        chars[k] = kChars[(bits & 0xFF) % kChars.size()];
    }
    return chars;
  }();
  return pool;
}

// Printable filler for comment segments: the pool from a place drawn from the
// picture's seed, so that pictures of hundreds of kilobytes cost a copy to make.
void filler(Bytes& out, size_t count, DetRandom& random) {
  const std::string& pool = filler_pool();
  size_t at = static_cast<size_t>(random.below(pool.size()));
  while (count > 0) {
    // Stops at the pool's end and goes on from its start: from 1048000, a request for 1000 takes
    // 576 characters and then 424.
    const size_t take = std::min(count, pool.size() - at);
    out.append(pool, at, take);
    count -= take;
    at = 0;
  }
}

// Random bytes, eight from each draw.
void random_bytes(char* to, size_t count, DetRandom& random) {
  for (size_t i = 0; i < count; i += 8) {
    uint64_t bits = random.next();
    // The bound drops the unused bytes of the last draw: 100 bytes take 13 draws, the last giving
    // 4.
    for (size_t k = i; k < std::min(count, i + 8); ++k, bits >>= 8)
      to[k] = static_cast<char>(bits & 0xFF);
  }
}

uint32_t crc32_of(std::string_view data) {
  return static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

uint32_t adler32_of(std::string_view data) {
  return static_cast<uint32_t>(
      ::adler32(1L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A baseline greyscale JPEG of one pixel: SOI, JFIF, comment segments up to
// the size, a quantisation table, one-code Huffman tables and a single MCU
// coded as DC difference 0 followed by end-of-block.
Bytes jpeg(size_t size, DetRandom& random) {
  Bytes out;
  out.reserve(size + 256);
  out += "\xFF\xD8";
  // The explicit length is needed because the text holds zero bytes, at which a plain literal
  // would be cut off.
  out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // The tail is built first because its length decides how much filler fits before it.
  Bytes tail;
  tail += "\xFF\xDB";
  put16be(tail, 67);
  tail += '\0';
  tail += std::string(64, '\x01');
  tail += std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13);
  for (char table_class : {'\x00', '\x10'}) {
    tail += "\xFF\xC4";
    // The length covers its own 2 bytes, the table class, 16 code counts and one symbol. The
    // counts allow one code of length 1, so the bit 0 stands for symbol 0.
    put16be(tail, 20);
    tail += table_class;
    tail += '\x01';
    tail += std::string(15, '\0');
    tail += '\0';
  }
  tail += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  // Bits 00111111: one 0 for the DC difference, one 0 for end-of-block, then 1s to fill the byte.
  tail += '\x3F';
  tail += "\xFF\xD9";
  // The 4 bytes are the segment's marker and length. With size 1000, 20 bytes of head and 139 of
  // tail leave a chunk of 837, which ends at exactly 1000. The chunk limit keeps chunk + 2 within
  // 16 bits; after a full chunk up to 4 bytes may stay unfilled.
  while (out.size() + tail.size() + 4 < size) {
    const size_t room = size - out.size() - tail.size() - 4;
    const size_t chunk = std::min<size_t>(room, 65533);
    out += "\xFF\xFE";
    put16be(out, static_cast<uint32_t>(chunk + 2));
    filler(out, chunk, random);
  }
  out += tail;
  return out;
}

// Appends a chunk: its length, type, data and the CRC of type and data.
void png_chunk(Bytes& out, std::string_view type, std::string_view data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  const size_t typed_at = out.size();
  out += type;
  out += data;
  put32be(out, crc32_of(std::string_view(out).substr(typed_at)));
}

// An RGB PNG whose rows are stored uncompressed (deflate stored blocks).
Bytes png(size_t size, DetRandom& random) {
  constexpr uint32_t width = 100;
  constexpr size_t row = 1 + 3 * width;
  constexpr size_t kStoredBlock = 65535;
  // Rounds down to whole rows of 301 bytes: size 100000 gives 332 rows, and the headers bring the
  // file to 100005 bytes.
  const uint32_t height = static_cast<uint32_t>(std::max<size_t>(1, size / row));
  Bytes raw(row * height, '\0');
  const auto tint = static_cast<unsigned>(random.below(256));
  char noise[width];
  for (uint32_t y = 0; y < height; ++y) {
    char* line = raw.data() + y * row; // starts with filter type 0
    random_bytes(noise, width, random);
    for (uint32_t x = 0; x < width; ++x) {
      line[1 + 3 * x] = static_cast<char>((x * 2 + tint) & 0xFF);
      line[2 + 3 * x] = static_cast<char>((y * 3) & 0xFF);
      line[3 + 3 * x] = noise[x];
    }
  }
  const size_t blocks = (raw.size() + kStoredBlock - 1) / kStoredBlock;
  // 2 header bytes, 5 per stored block, the rows and a 4-byte Adler-32. The IDAT length is written
  // from this before the data, so it must match what the loop below appends.
  const size_t zlib_size = 2 + 5 * blocks + raw.size() + 4;

  Bytes out = "\x89PNG\r\n\x1A\n";
  // Made in place, in one allocation: pictures are made for every request.
  out.reserve(out.size() + 25 + 12 + zlib_size + 12);
  Bytes header;
  put32be(header, width);
  put32be(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  png_chunk(out, "IHDR", header);

  put32be(out, static_cast<uint32_t>(zlib_size));
  const size_t typed_at = out.size();
  out += "IDAT";
  out += "\x78\x01";
  for (size_t pos = 0; pos < raw.size(); pos += kStoredBlock) {
    const size_t len = std::min(kStoredBlock, raw.size() - pos);
    // The last block carries the final flag, without which a decoder would expect another. The
    // length and its complement follow, little-endian.
    out += static_cast<char>(pos + len == raw.size() ? 1 : 0);
    put16le(out, static_cast<uint32_t>(len));
    put16le(out, static_cast<uint32_t>(~len & 0xFFFF));
    out.append(raw, pos, len);
  }
  put32be(out, adler32_of(raw));
  put32be(out, crc32_of(std::string_view(out).substr(typed_at)));

  png_chunk(out, "IEND", "");
  return out;
}

// A one-pixel GIF89a with comment extensions up to the size.
Bytes gif(size_t size, DetRandom& random) {
  Bytes out;
  out.reserve(size + 32);
  out += "GIF89a";
  out += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
  out += std::string("\xC0\x30\x30\xFF\xFF\xFF", 6);
  const Bytes image =
      std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
  // An empty sub-block would end the extension, so it is opened only when at least one filler byte
  // fits. In the loop the 2 bytes are the sub-block's length and the closing zero: size 100 gives
  // a chunk of 61 and ends at 100.
  if (out.size() + image.size() + 4 < size) {
    out += "\x21\xFE";
    while (out.size() + image.size() + 2 < size) {
      const size_t chunk = std::min<size_t>(255, size - out.size() - image.size() - 2);
      out += static_cast<char>(chunk);
      filler(out, chunk, random);
    }
    out += '\0';
  }
  out += image;
  return out;
}

// A 24-bit bottom-up BMP, 128 pixels wide.
Bytes bmp(size_t size, DetRandom& random) {
  constexpr uint32_t width = 128;
  // 384 is a multiple of 4, as BMP rows must be, so no padding is written; another width might
  // need some.
  constexpr uint32_t row = width * 3;
  const uint32_t height =
      static_cast<uint32_t>(std::max<size_t>(1, (size > 54 ? size - 54 : 0) / row));
  const uint32_t pixels = row * height;
  Bytes out = "BM";
  put32le(out, 54 + pixels);
  put32le(out, 0);
  put32le(out, 54);
  put32le(out, 40);
  put32le(out, width);
  put32le(out, height);
  put16le(out, 1);
  put16le(out, 24);
  put32le(out, 0);
  put32le(out, pixels);
  put32le(out, 2835);
  put32le(out, 2835);
  put32le(out, 0);
  put32le(out, 0);
  out.resize(54 + size_t{pixels});
  char noise[width];
  for (uint32_t y = 0; y < height; ++y) {
    char* line = out.data() + 54 + size_t{y} * row;
    random_bytes(noise, width, random);
    for (uint32_t x = 0; x < width; ++x) {
      // BMP stores blue, green, red: the noise is blue, and the other two follow the row number.
      line[3 * x] = noise[x];
      line[3 * x + 1] = line[3 * x + 2] = static_cast<char>(y & 0xFF);
    }
  }
  return out;
}

} // namespace

Bytes picture_bytes(PictureFormat format, size_t size, uint64_t seed) {
  DetRandom random(seed);
  switch (format) {
  case PictureFormat::png:
    return png(size, random);
  case PictureFormat::gif:
    return gif(size, random);
  case PictureFormat::bmp:
    return bmp(size, random);
  case PictureFormat::jpeg:
    break;
  }
  return jpeg(size, random);
}

std::string picture_content_type(PictureFormat format) {
  switch (format) {
  case PictureFormat::png:
    return "image/png";
  case PictureFormat::gif:
    return "image/gif";
  case PictureFormat::bmp:
    return "image/bmp";
  case PictureFormat::jpeg:
    break;
  }
  return "image/jpeg";
}

Bytes picture_error_page() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>图片暂时无法访问</title>"
         "</head><body><h1>Service temporarily unavailable</h1><p>The picture you asked for "
         "cannot be shown right now.</p></body></html>\n";
}

} // namespace kestrani::market
