#pragma once

// The byte form in which an XmlTree keeps an element's name, text and
// attributes, one entry after another in one buffer:
//
//   head      varint: name length << 2 | has text << 1 | has attributes
//   name      its bytes
//   text      varint length, then its bytes; only when it has text
//   attributes  varint count, then per attribute a varint name length, the
//             name, a varint value length, the value; only when it has any
//
// Varints are little-endian base 128 (7 bits a byte, the high bit set on every
// byte but the last). An empty element without attributes takes one byte plus
// its name: millions of them cost little more than their own text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrani::xml_entry {

// Leaves new bytes uninitialised: room made in a buffer is written at once,
// and clearing it first would cost a second pass over every text.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
  using value_type = T;
  UninitialisedAllocator() noexcept = default;
  template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U> struct rebind { using other = UninitialisedAllocator<U>; };
  template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
  template <typename U, typename... Args> void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U> bool operator==(const UninitialisedAllocator<U>&) const noexcept {
    return true;
  }
};

using Buffer = std::vector<char, UninitialisedAllocator<char>>;

constexpr uint32_t kHasText = 2;
constexpr uint32_t kHasAttributes = 1;
constexpr size_t kMaxVarint = 5;

inline size_t varint_size(uint32_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Writes value at out; the number of bytes written.
inline size_t put_varint(char* out, uint32_t value) {
  size_t at = 0;
  while (value >= 0x80) {
    out[at++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out[at++] = static_cast<char>(value);
  return at;
}

inline uint32_t get_varint(const char*& at) {
  uint32_t value = static_cast<unsigned char>(*at++);
  if (value < 0x80)
    return value;
  value &= 0x7F;
  for (int shift = 7;; shift += 7) {
    const uint32_t byte = static_cast<unsigned char>(*at++);
    value |= (byte & 0x7F) << shift;
    if (byte < 0x80)
      return value;
  }
}

inline std::string_view get_string(const char*& at) {
  const uint32_t size = get_varint(at);
  const std::string_view text(at, size);
  at += size;
  return text;
}

// An entry read in place; the views point into the buffer.
struct Entry {
  std::string_view name;
  std::string_view text;
  uint32_t attribute_count = 0;
  const char* attributes = nullptr; // the first attribute's bytes

  // Steps through the attributes: call with at = attributes, count times.
  static std::pair<std::string_view, std::string_view> next_attribute(const char*& at) {
    std::string_view name = get_string(at);
    std::string_view value = get_string(at);
    return {name, value};
  }
  // Where the entry's bytes end.
  const char* end() const {
    const char* at = attributes ? attributes : text.data() + text.size();
    for (uint32_t i = 0; i < attribute_count; ++i)
      next_attribute(at);
    return at;
  }
};

inline Entry read(const char* at) {
  Entry entry;
  const uint32_t head = get_varint(at);
  entry.name = std::string_view(at, head >> 2);
  at += head >> 2;
  if (head & kHasText)
    entry.text = get_string(at);
  else
    entry.text = std::string_view(at, 0);
  if (head & kHasAttributes) {
    entry.attribute_count = get_varint(at);
    entry.attributes = at;
  }
  return entry;
}

// Only the name, for the many reads that need nothing else.
inline std::string_view read_name(const char* at) {
  const uint32_t head = get_varint(at);
  return std::string_view(at, head >> 2);
}

using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

inline void append_bytes(Buffer& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_varint(Buffer& out, uint32_t value) {
  char bytes[kMaxVarint];
  out.insert(out.end(), bytes, bytes + put_varint(bytes, value));
}

// Appends a whole entry to out. The views must not point into out.
inline void append(Buffer& out, std::string_view name, std::string_view text,
                   const Attributes& attributes) {
  uint32_t head = static_cast<uint32_t>(name.size()) << 2;
  if (!text.empty())
    head |= kHasText;
  if (!attributes.empty())
    head |= kHasAttributes;
  append_varint(out, head);
  append_bytes(out, name);
  if (!text.empty()) {
    append_varint(out, static_cast<uint32_t>(text.size()));
    append_bytes(out, text);
  }
  if (!attributes.empty()) {
    append_varint(out, static_cast<uint32_t>(attributes.size()));
    for (const auto& [attribute, value] : attributes) {
      append_varint(out, static_cast<uint32_t>(attribute.size()));
      append_bytes(out, attribute);
      append_varint(out, static_cast<uint32_t>(value.size()));
      append_bytes(out, value);
    }
  }
}

} // namespace kestrani::xml_entry
