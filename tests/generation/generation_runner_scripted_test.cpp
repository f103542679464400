// Generation runs whose requests all go to a scripted fetch: the run asks the
// settings' fetch for the offer and every picture, in either configuration,
// and a stop while an item's pictures are in flight leaves nothing behind.
#include "generation/generation_runner.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/text.h"
#include "core/worker_priority.h"
#include "generation/offer_request.h"
#include "picture_host.h"
#include "scripted_fetch.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

namespace kestrani {
namespace {

using namespace std::chrono_literals;
using test::answered;
using test::picture_fixture;
using test::ScriptedFetch;
using test::TempDir;

// Never asked for: the scripted fetch stands in for the gateway and the hosts.
constexpr const char* kGateway = "127.0.0.1:1";
constexpr const char* kOfferId = "620001";
const ApiCredential kCredential{"1111111", "s1"};
const std::string kDescriptionPicture = "http://127.0.0.1:1/d/a.jpg";
const std::string kMainPicture = "http://127.0.0.1:1/m/1.jpg";

std::string offer_answer() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><offerId>620001</offerId><subject>Cup</subject><details>&lt;img src=\"" +
         kDescriptionPicture + "\"&gt;</details><imageList><originalImageURI>" + kMainPicture +
         "</originalImageURI></imageList></toReturn></result></Result></Response></Responses>"
         "</rsp>";
}

class RunnerScripted : public ::testing::TestWithParam<bool> {
protected:
  RunnerScripted() {
    state_.set_credentials({kCredential});
    state_.set_package_type(5);
    state_.set_download_desc_pictures(true);
    state_.choose_save_path(package_path());
    state_.append_row("cup", "", "", kOfferId);
    fetch_.script(offer_url(), {answered(200, offer_answer())});
    fetch_.script(kDescriptionPicture, {answered(200, picture_fixture("jfif_header.jpg"))});
    fetch_.script(kMainPicture, {answered(200, picture_fixture("one_pixel.png"))});
  }

  bool one_at_a_time() const { return GetParam(); }
  std::string package_path() const { return dir_.file("shop.csv"); }
  std::string picture_folder() const { return dir_.file("shop"); }
  std::string offer_url() const { return build_offer_request_url(kOfferId, kCredential, kGateway); }

  std::unique_ptr<GenerationRunner> runner() {
    return std::make_unique<GenerationRunner>(state_, controls_, messages_,
                                              GenerationSettings{.api_gateway_host = kGateway,
                                                                 .home_folder = home_.path(),
                                                                 .one_at_a_time = one_at_a_time(),
                                                                 .fetch = &fetch_},
                                              clock_);
  }

  // Every regular file under the picture folder.
  int picture_files() const {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(picture_folder()))
      files += entry.is_regular_file() ? 1 : 0;
    return files;
  }

  TempDir dir_;
  TempDir home_;
  AppState state_;
  RunControls controls_;
  test::RecordingMessageSink messages_;
  test::FixedClock clock_;
  ScriptedFetch fetch_;
};

TEST_P(RunnerScripted, EveryRequestOfTheRunGoesThroughTheSettingsFetch) {
  const auto run = runner();
  ASSERT_TRUE(run->start_generation());
  ASSERT_TRUE(run->wait_until_ended(20s));

  if (one_at_a_time()) {
    EXPECT_EQ(fetch_.calls(),
              (std::vector<std::string>{"offer " + offer_url(), "first " + kDescriptionPicture,
                                        "first " + kMainPicture}));
    EXPECT_EQ(fetch_.sessions(), std::vector<bool>(3, false));
  } else {
    EXPECT_EQ(fetch_.calls(), (std::vector<std::string>{"offer " + offer_url(),
                                                        "together first " + kDescriptionPicture +
                                                            " " + kMainPicture}));
    EXPECT_EQ(fetch_.sessions(), std::vector<bool>(2, true));
  }
  Bytes package;
  ASSERT_TRUE(read_file(package_path(), package));
  const std::string text = gbk_to_utf8(package);
  EXPECT_TRUE(contains(text, "file://" + picture_folder() + "/Cup/")) << text;
  EXPECT_FALSE(contains(text, kDescriptionPicture)) << text;
  EXPECT_TRUE(contains(text, ":1:0:|;")) << text;
  EXPECT_EQ(picture_files(), 2);
  EXPECT_TRUE(contains(state_.log_text(), "个宝贝 下载完成！成功： 1 失败：0 正在写文件...\r\n"));
}

// The window sets a niceness for its workers: each of the run's requests is
// made on a thread that many steps below the one that started the run.
TEST_P(RunnerScripted, WorkersRunAtTheWorkerPriorityWhileTheirStarterKeepsItsOwn) {
  errno = 0;
  const int starter = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_LE(starter, 15);
  std::mutex mutex;
  std::set<int> seen;
  fetch_.on_request([&](const std::string&) {
    const int niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    std::lock_guard lock(mutex);
    seen.insert(niceness);
  });
  // Read by each worker as it starts: kept until the run has ended.
  set_worker_niceness(3);
  const auto run = runner();
  const bool ran = run->start_generation() && run->wait_until_ended(20s);
  set_worker_niceness(0);
  ASSERT_TRUE(ran);
  EXPECT_EQ(seen, std::set<int>{starter + 3});
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), starter);
}

TEST_P(RunnerScripted, AStopWhileAPictureIsInFlightWritesNothing) {
  fetch_.hold(kMainPicture);
  const auto run = runner();

  ASSERT_TRUE(run->start_generation());
  ASSERT_TRUE(fetch_.wait_for_request(kMainPicture, 20s));
  run->stop_generation();
  fetch_.release();
  ASSERT_TRUE(run->wait_until_ended(20s));

  EXPECT_FALSE(std::filesystem::exists(package_path()));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("shop-failed.txt")));
  EXPECT_TRUE(std::filesystem::is_empty(home_.path()));
  // In one at a time the description picture was saved before the stop; the
  // main picture in flight never is.
  EXPECT_EQ(picture_files(), one_at_a_time() ? 1 : 0);
  const std::string log = state_.log_text();
  EXPECT_FALSE(contains(log, "下载完毕")) << log;
  EXPECT_FALSE(contains(log, "写文件")) << log;
  EXPECT_EQ(fetch_.calls().back(),
            one_at_a_time() ? "first " + kMainPicture
                            : "together first " + kDescriptionPicture + " " + kMainPicture);
}

INSTANTIATE_TEST_SUITE_P(Configurations, RunnerScripted, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OneAtATime" : "Together";
                         });

} // namespace
} // namespace kestrani
