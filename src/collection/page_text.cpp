/*
 * Fetches a page and returns its text as UTF-8: bytes that declare UTF-8 are sanitized, all others
 * are converted from GBK. fetch_page keeps a transient failure (nullopt) apart from an empty body
 * (empty text); fetch_page_text returns empty text for both.
 */
#include "collection/page_text.h"

#include "core/codepage.h"
#include "core/text.h"
#include "web/host_pacer.h"
#include "web/retry.h"

#include <algorithm>

namespace kestrani {

namespace {

// A head without an end is looked at only this far, so that a body text that
// merely mentions a charset does not change how the page is read.
constexpr size_t kHeadlessScanLimit = 4096;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool page_declares_utf8(std::string_view bytes) {
  size_t head_end = find_nocase(bytes, "</head>");
  if (head_end == std::string_view::npos)
    head_end = std::min(bytes.size(), kHeadlessScanLimit);
  const std::string_view head = bytes.substr(0, head_end);
  constexpr std::string_view kCharset = "charset=";
  // Looks at each charset in the head, since an earlier one may name another encoding. Blanks and
  // quotes before the value are skipped, so charset=utf-8 and charset="UTF-8" both count.
  for (size_t at = find_nocase(head, kCharset); at != std::string_view::npos;
       at = find_nocase(head, kCharset, at + 1)) {
    size_t value = at + kCharset.size();
    while (value < head.size() &&
           (is_blank(head[value]) || head[value] == '"' || head[value] == '\''))
      ++value;
    if (starts_with_nocase(head.substr(value), "utf-8"))
      return true;
  }
  return false;
}

std::string decode_page_bytes(std::string_view bytes) {
  std::string clean(bytes);
  // NUL bytes become blanks instead of ending or shortening the text, and this is done before the
  // charset is looked for.
  std::replace(clean.begin(), clean.end(), '\0', ' ');
  if (page_declares_utf8(clean))
    return sanitize_utf8(clean);
  return gbk_to_utf8(clean);
}

bool is_verification_page(std::string_view text) {
  return contains(text, "/_____tmd_____/punish") || contains(text, "请拖动下方滑块完成验证");
}

std::optional<std::string> fetch_page(std::string_view address, const std::atomic<bool>* cancel) {
  RetryHooks hooks{cancel, {}};
  hooks.pacer = &page_pacer();
  const FetchAttempt answer = fetch_with_retries(address, hooks);
  if (is_transient_failure(answer))
    return std::nullopt;
  if (answer.body.empty())
    return std::string();
  return decode_page_bytes(answer.body);
}

std::string fetch_page_text(std::string_view address, const std::atomic<bool>* cancel) {
  return fetch_page(address, cancel).value_or(std::string());
}

} // namespace kestrani
