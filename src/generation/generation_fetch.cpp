#include "generation/generation_fetch.h"

#include "web/download.h"

namespace kestrani {
namespace {

class WebGenerationFetch final : public GenerationFetch {
public:
  FetchAttempt request_offer(const std::string& url, const RetryHooks& hooks) override {
    return fetch_with_retries(url, hooks, /*same_host_only=*/true);
  }

  FetchAttempt download_picture(const std::string& url, PictureRound round,
                                const RetryHooks& hooks) override {
    if (round == PictureRound::Again)
      return download_attempt(url, hooks.cancel, hooks.session);
    return download_with_retries(url, hooks);
  }

  std::vector<FetchAttempt> download_pictures(const std::vector<std::string>& urls,
                                              PictureRound round,
                                              const RetryHooks& hooks) override {
    return download_all(urls, hooks, /*with_retries=*/round == PictureRound::First);
  }
};

} // namespace

GenerationFetch& web_generation_fetch() {
  // Holds no state of its own: one for the whole process.
  static WebGenerationFetch web;
  return web;
}

} // namespace kestrani
