#pragma once

#include "core/bytes.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

// Turns the bytes of a marketplace page into UTF-8 text: every zero byte
// becomes a space; a page whose head declares charset=utf-8 is read as UTF-8,
// any other page as GBK. Invalid bytes become U+FFFD.
std::string decode_page_bytes(std::string_view bytes);

// Whether the page's head (the part before "</head>", or its first 4 KiB when
// it has none) declares charset=utf-8, quoted or not, in any letter case.
bool page_declares_utf8(std::string_view bytes);

// Whether the page is the marketplace's verification wall (a slider to drag
// before it shows pages again) instead of the page asked for.
bool is_verification_page(std::string_view text);

// Fetches a page with the page request engine, asking again after a failure
// that may pass (see with_retries), and decodes it. nullopt when no answer came
// even then; any answer (an error page too) gives its text. cancel aborts a
// transfer in flight or a wait between attempts.
std::optional<std::string> fetch_page(std::string_view address,
                                      const std::atomic<bool>* cancel = nullptr);

// fetch_page's text, or the empty text when the page could not be fetched.
std::string fetch_page_text(std::string_view address, const std::atomic<bool>* cancel = nullptr);

// Where listing and offer pages come from: fetch_page, or a stand-in in tests.
// nullopt stands for a page that could not be fetched. Called from several
// threads at once.
using PageSource = std::function<std::optional<std::string>(const std::string& address,
                                                            const std::atomic<bool>* cancel)>;

} // namespace kestrani
