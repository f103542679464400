#pragma once

#include "core/bytes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani {

// Conversions between the UTF-8 used inside the program and the code pages of
// the outside world (GBK, code page 936; UTF-16LE). Text labelled GBK is
// decoded as GB18030, which holds every character GBK does and more; writing
// stays GBK. All of them are lossy in the
// same way and never fail: a character GBK lacks becomes "?", an invalid input
// byte becomes U+FFFD (or "?" where the output is GBK).

Bytes utf8_to_gbk(std::string_view utf8);
// How many characters (and invalid bytes) of a UTF-8 text utf8_to_gbk writes
// as "?" because GBK lacks them.
size_t count_gbk_replacements(std::string_view utf8);
std::string gbk_to_utf8(std::string_view gbk);
Bytes utf8_to_utf16le(std::string_view utf8);
std::string utf16le_to_utf8(std::string_view utf16le);

// Whether the platform converter can open the conversion from one code page
// to another.
bool iconv_can_open(const char* to, const char* from);
using CodepageOpener = std::function<bool(const char* to, const char* from)>;
// The conversions above that cannot be opened ("from -> to" each): without
// them every Chinese character would silently become "?", so a program that
// finds any refuses to start.
std::vector<std::string> missing_codepages(const CodepageOpener& can_open = iconv_can_open);

// Copies UTF-8 text, replacing every invalid byte sequence by U+FFFD.
std::string sanitize_utf8(std::string_view text);

} // namespace kestrani
