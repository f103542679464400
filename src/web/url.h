#pragma once

#include <string>
#include <string_view>

namespace kestrani {

// Host of an http address, lower-case; with keep_port its ":port" stays.
// An address without "http://" is read from its first character.
std::string url_host(std::string_view url, bool keep_port = false);
// Everything from the first "/" after the host to the end (query included), or "/".
std::string url_path(std::string_view url);
// The port the address names, 80 when it names none, 0 when it is not a number.
int url_port(std::string_view url);

// Turns the Set-Cookie lines of a raw response header block into one cookie
// text: "name=value" pairs joined by "; ", in header order. Lines whose value is
// empty (deleted cookies) are left out.
std::string collect_set_cookies(std::string_view header_block);

} // namespace kestrani
