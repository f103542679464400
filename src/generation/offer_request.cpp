#include "generation/offer_request.h"

#include "core/digest.h"
#include "web/retry.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kestrani {
namespace {

constexpr std::string_view kErrorMessagePath = "@1/msg";
constexpr std::string_view kErrorCodePath = "@1/error_code";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Ids and keys are plain ASCII words; anything else ("&", "?", "/", "#",
// blanks, line breaks) would change what the address asks for.
std::string address_safe(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string retry_line(const WorkerContext& w) {
  return "线程：" + std::to_string(w.worker_number) + "  第" + std::to_string(w.item_number) +
         "个宝贝下载失败！正在重试！\r\n";
}

std::string give_up_line(const WorkerContext& w) {
  return "线程：" + std::to_string(w.worker_number) + "  第" + std::to_string(w.item_number) +
         "个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n";
}

} // namespace

int next_credential_index(int current, int ring_size) {
  if (current == ring_size)
    current = 0;
  return current + 1;
}

std::string offer_sign_text(std::string_view offer_id, const ApiCredential& credential) {
  std::string text(kOfferApiPath);
  text += credential.app_key;
  text += "_aop_responseFormat";
  text += "offerId";
  text += offer_id;
  text += "returnFields";
  text += kOfferReturnFields;
  return text;
}

std::string build_offer_request_url(std::string_view offer_id, const ApiCredential& credential,
                                    std::string_view api_gateway_host) {
  const std::string signature =
      sign_offer_request(credential.app_secret, offer_sign_text(offer_id, credential));
  std::string url = "http://";
  url += api_gateway_host;
  url += "/openapi/";
  url += kOfferApiPath;
  url += address_safe(credential.app_key);
  url += "?offerId=";
  url += address_safe(offer_id);
  url += "&returnFields=";
  url += kOfferReturnFields;
  url += "&_aop_responseFormat&_aop_signature=";
  url += signature;
  return url;
}

LocalDateTime local_time_after(const LocalDateTime& now, std::chrono::seconds wait) {
  LocalDateTime at = now;
  const long long day = 24LL * 3600;
  long long seconds = now.hour * 3600LL + now.minute * 60LL + now.second + wait.count();
  seconds = ((seconds % day) + day) % day;
  at.hour = static_cast<int>(seconds / 3600);
  at.minute = static_cast<int>(seconds / 60 % 60);
  at.second = static_cast<int>(seconds % 60);
  return at;
}

std::string call_limit_notice(const LocalDateTime& resume_at) {
  char clock_text[16];
  std::snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d", resume_at.hour % 100,
                resume_at.minute % 100, resume_at.second % 100);
  return std::string("接口调用已达上限，") + clock_text + " 自动继续";
}

OfferAnswer fetch_offer(WorkerContext& w, const RunEnvironment& env) {
  const std::vector<ApiCredential>& ring = env.state.credentials();
  const int ring_size = static_cast<int>(ring.size());
  w.retries = 0;
  w.xml.clear();
  if (ring_size == 0) {
    // Startup never lets a run begin without a credential; should one do so,
    // the item fails visibly instead of asking the gateway unsigned.
    w.credential_index = 0;
    env.log(give_up_line(w));
    return OfferAnswer::Answered;
  }
  if (w.credential_index < 1 || w.credential_index > ring_size)
    w.credential_index = 1;

  RetryHooks hooks{env.cancel, env.pass_gate};
  hooks.session = w.session.get();
  // The gateway's "come back later" is a call limit: it is handled here, by
  // moving on to the next credential, not waited out on this one.
  hooks.wait_out_retry_after = false;
  bool call_limited = false;
  std::optional<std::chrono::seconds> limit_wait;
  auto request = [&]() -> OfferAnswer {
    if (!env.may_go_on())
      return OfferAnswer::Stopped;
    const ApiCredential& credential = ring[static_cast<size_t>(w.credential_index - 1)];
    const FetchAttempt answer = env.fetcher().request_offer(
        build_offer_request_url(w.row.offer_id, credential, env.api_gateway_host), hooks);
    if (env.stopped())
      return OfferAnswer::Stopped;
    // A server error page is no answer of the API; an error answer (4xx) is,
    // and leads to the rotation below.
    if (is_transient_failure(answer))
      return OfferAnswer::NoAnswer;
    w.xml.load(answer.body, /*utf8_default=*/true, /*quote_aware=*/true);
    call_limited = answer.status == 429 || w.xml.get_text(kErrorCodePath) == kCallLimitedCode;
    limit_wait = call_limited ? answer.retry_after : std::nullopt;
    return OfferAnswer::Answered;
  };

  // Asks with the current entry and moves on past entries refused for their
  // call limit; once every entry was refused so in a row, pauses the run and
  // goes round again. An entry refused earlier is not asked again before the
  // time the gateway named (or the default wait): it counts as refused, so a
  // worker spends at most one refused call per entry on each limit.
  w.refused_until.resize(static_cast<size_t>(ring_size));
  auto ask = [&]() -> OfferAnswer {
    using steady = std::chrono::steady_clock;
    int limited_in_row = 0;
    std::chrono::seconds longest_wait{0};
    bool any_wait_named = false;
    while (true) {
      steady::time_point& refused_until =
          w.refused_until[static_cast<size_t>(w.credential_index - 1)];
      if (const steady::time_point now = steady::now(); refused_until > now) {
        any_wait_named = true;
        longest_wait =
            std::max(longest_wait, std::chrono::ceil<std::chrono::seconds>(refused_until - now));
      } else {
        const OfferAnswer outcome = request();
        if (outcome != OfferAnswer::Answered || !call_limited)
          return outcome;
        refused_until = steady::now() + limit_wait.value_or(kCallLimitDefaultWait);
        if (limit_wait) {
          any_wait_named = true;
          longest_wait = std::max(longest_wait, *limit_wait);
        }
      }
      ++limited_in_row;
      if (limited_in_row >= ring_size) {
        std::chrono::seconds wait = any_wait_named ? longest_wait : kCallLimitDefaultWait;
        wait = std::clamp(wait, std::chrono::seconds(1), kCallLimitLongestWait);
        if (!env.call_limit_pause(wait))
          return OfferAnswer::Stopped;
        // The pause outlasted every entry's refusal: each is asked again.
        std::fill(w.refused_until.begin(), w.refused_until.end(), steady::time_point{});
        limited_in_row = 0;
        longest_wait = std::chrono::seconds(0);
        any_wait_named = false;
      }
      w.credential_index = next_credential_index(w.credential_index, ring_size);
    }
  };

  OfferAnswer outcome = ask();
  if (outcome != OfferAnswer::Answered || w.xml.get_text(kErrorMessagePath).empty())
    return outcome;
  while (true) {
    w.credential_index = next_credential_index(w.credential_index, ring_size);
    ++w.retries;
    outcome = ask();
    if (outcome != OfferAnswer::Answered)
      return outcome;
    env.log(retry_line(w));
    if (w.xml.get_text(kErrorMessagePath).empty())
      return OfferAnswer::Answered;
    if (w.retries == ring_size) {
      w.credential_index = 0;
      env.log(give_up_line(w));
      return OfferAnswer::Answered;
    }
  }
}

} // namespace kestrani
