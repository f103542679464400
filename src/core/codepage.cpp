#include "core/codepage.h"

#include "core/utf8.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <utility>

namespace kestrani {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// One iconv descriptor per thread and direction: opening one costs far more
// than a short conversion.
class IconvHandle {
public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid())
      iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }
  void reset() const { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t cd_;
};

const IconvHandle& handle(int which) {
  thread_local IconvHandle utf8_to_gbk_cd("CP936", "UTF-8");
  // Text labelled GBK is read as GB18030, its superset, as browsers do: its
  // four-byte characters (rare given names, emoji) survive.
  thread_local IconvHandle gbk_to_utf8_cd("UTF-8", "GB18030");
  thread_local IconvHandle utf8_to_utf16_cd("UTF-16LE", "UTF-8");
  switch (which) {
  case 0:
    return utf8_to_gbk_cd;
  case 1:
    return gbk_to_utf8_cd;
  default:
    return utf8_to_utf16_cd;
  }
}

// Runs iconv over input. When it stops at a byte it cannot take, on_bad is
// asked how many input bytes to skip and what to write instead, and the
// conversion goes on after them.
template <typename OnBad>
std::string convert(const IconvHandle& cd, std::string_view input, OnBad on_bad) {
  std::string out;
  if (input.empty())
    return out;
  cd.reset();
  out.reserve(input.size() * 2);
  char buffer[4096];
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    if (rc != static_cast<size_t>(-1))
      continue;
    if (errno == E2BIG)
      continue;
    // EILSEQ or EINVAL: a byte sequence that cannot be taken here.
    size_t offset = input.size() - in_left;
    auto [skip, replacement] = on_bad(input, offset);
    out.append(replacement);
    in += skip;
    in_left -= skip;
    cd.reset();
  }
  return out;
}

} // namespace

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t n = utf8_sequence_length(text, pos);
    if (n == 0) {
      out.append(kReplacementUtf8);
      ++pos;
    } else {
      out.append(text.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

Bytes utf8_to_gbk(std::string_view utf8) {
  // A valid character GBK lacks and an invalid byte both become "?".
  return convert(handle(0), utf8, [](std::string_view in, size_t at) {
    size_t n = utf8_sequence_length(in, at);
    return std::pair<size_t, std::string_view>{n == 0 ? 1 : n, "?"};
  });
}

size_t count_gbk_replacements(std::string_view utf8) {
  size_t count = 0;
  convert(handle(0), utf8, [&count](std::string_view in, size_t at) {
    ++count;
    size_t n = utf8_sequence_length(in, at);
    return std::pair<size_t, std::string_view>{n == 0 ? 1 : n, "?"};
  });
  return count;
}

std::string gbk_to_utf8(std::string_view gbk) {
  return convert(handle(1), gbk, [](std::string_view in, size_t at) {
    // The single byte 0x80 is the euro sign in code page 936 (and for
    // browsers), though not in the GB18030 tables of iconv.
    if (in[at] == '\x80')
      return std::pair<size_t, std::string_view>{1, "\xE2\x82\xAC"};
    return std::pair<size_t, std::string_view>{1, kReplacementUtf8};
  });
}

std::vector<std::string> missing_codepages(const CodepageOpener& can_open) {
  static constexpr std::pair<const char*, const char*> kNeeded[] = {
      {"CP936", "UTF-8"}, {"UTF-8", "GB18030"}, {"UTF-16LE", "UTF-8"}};
  std::vector<std::string> missing;
  for (const auto& [to, from] : kNeeded) {
    if (!can_open(to, from))
      missing.push_back(std::string(from) + " -> " + to);
  }
  return missing;
}

bool iconv_can_open(const char* to, const char* from) {
  return IconvHandle(to, from).valid();
}

Bytes utf8_to_utf16le(std::string_view utf8) {
  return convert(handle(2), sanitize_utf8(utf8), [](std::string_view in, size_t at) {
    size_t n = utf8_sequence_length(in, at);
    return std::pair<size_t, std::string_view>{n == 0 ? 1 : n, std::string_view("\xFD\xFF", 2)};
  });
}

std::string utf16le_to_utf8(std::string_view utf16le) {
  std::string out;
  out.reserve(utf16le.size());
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(utf16le[i])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(utf16le[i + 1])) << 8);
  };
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  size_t i = 0;
  while (i + 1 < utf16le.size()) {
    uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16le.size()) {
      uint32_t low = unit(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 2;
        put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
    }
    put((u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  if (i < utf16le.size())
    put(0xFFFD);
  return out;
}

} // namespace kestrani
