#include "generation/generation_fetch.h"

#include "web/download.h"
#include "web/host_pacer.h"

namespace kestrani {
namespace {

// The hooks with the pacing of the gateway and the picture hosts.
RetryHooks paced(const RetryHooks& hooks) {
  RetryHooks out = hooks;
  if (!out.pacer)
    out.pacer = &transfer_pacer();
  return out;
}

class WebGenerationFetch final : public GenerationFetch {
public:
  FetchAttempt request_offer(const std::string& url, const RetryHooks& hooks) override {
    return fetch_with_retries(url, paced(hooks), /*same_host_only=*/true);
  }

  FetchAttempt download_picture(const std::string& url, PictureRound round,
                                const RetryHooks& hooks) override {
    const RetryHooks with_pacing = paced(hooks);
    if (round == PictureRound::Again) {
      if (!wait_for_turn(with_pacing.pacer, url, with_pacing))
        return {};
      return download_attempt(url, hooks.cancel, hooks.session);
    }
    return download_with_retries(url, with_pacing);
  }

  std::vector<FetchAttempt> download_pictures(const std::vector<std::string>& urls,
                                              PictureRound round,
                                              const RetryHooks& hooks) override {
    return download_all(urls, paced(hooks), /*with_retries=*/round == PictureRound::First);
  }
};

} // namespace

GenerationFetch& web_generation_fetch() {
  // Holds no state of its own: one for the whole process.
  static WebGenerationFetch web;
  return web;
}

} // namespace kestrani
