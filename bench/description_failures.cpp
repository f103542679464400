// The description step over descriptions of many pictures that all fail, in
// failure mode 3 (asked again, then the link removed): its time for 20,000
// pictures, and how it grows from 5,000 to 20,000 (4 is linear, 16 is one
// scan of the description per picture), against mode 1 (links kept) on the
// same description in the same run.
//
//   description_failures

#include "core/app_state.h"
#include "core/clock.h"
#include "generation/description.h"
#include "generation/generation_fetch.h"
#include "generation/item_context.h"
#include "regex/regex_matcher.h"
#include "xml/xml_tree.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace kestrani;

// Every picture fails at once, as an unreachable host would after its retries.
class FailingFetch final : public GenerationFetch {
public:
  FetchAttempt request_offer(const std::string&, const RetryHooks&) override { return {}; }
  FetchAttempt download_picture(const std::string&, PictureRound, const RetryHooks&) override {
    return {};
  }
  std::vector<FetchAttempt> download_pictures(const std::vector<std::string>& urls, PictureRound,
                                              const RetryHooks&) override {
    return std::vector<FetchAttempt>(urls.size());
  }
};

class FixedTime final : public Clock {
public:
  LocalDateTime now_local() const override { return {2014, 4, 26, 6, 40, 5, 0}; }
};

std::string answer_with_pictures(int pictures) {
  std::string details;
  for (int i = 0; i < pictures; ++i) {
    details += "&lt;p&gt;text " + std::to_string(i) + "&lt;IMG src=\"http://img.localhost/pics/" +
               std::to_string(i) + ".jpg\" /&gt;&lt;/p&gt;";
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>cup</subject><details>" +
         details + "</details></toReturn></result></Result></Response></Responses></rsp>";
}

double run_ms(int pictures, int mode, const std::string& folder) {
  AppState state;
  state.set_download_desc_pictures(true);
  state.set_desc_picture_failure_mode(mode);
  FixedTime clock;
  FailingFetch fetch;
  XmlTree answer;
  answer.load(answer_with_pictures(pictures), true, true);
  RegexMatcher pictures_matcher;
  RegexMatcher cjk_matcher;
  ItemContext item{state, clock, 1, 1, 1, "cup", "1", folder, 5, nullptr, {}};
  item.fetch = &fetch;
  const auto start = std::chrono::steady_clock::now();
  const std::string description = process_description(answer, item, pictures_matcher, cjk_matcher);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const bool removed = description.find("http://img.localhost") == std::string::npos;
  if ((mode == 3) != removed) {
    std::fprintf(stderr, "description_failures: mode %d left the wrong links\n", mode);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

} // namespace

int main() {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("kestrani-desc-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  const double fail_5000 = run_ms(5000, 3, folder);
  const double fail_20000 = run_ms(20000, 3, folder);
  const double keep_20000 = run_ms(20000, 1, folder);
  std::filesystem::remove_all(folder);
  std::printf("desc_20000_fail_ms: %.0f\n", fail_20000);
  std::printf("desc_fail_20000_over_5000: %.2f\n", fail_20000 / fail_5000);
  std::printf("desc_20000_fail_over_keep: %.2f\n", fail_20000 / keep_20000);
  return 0;
}
