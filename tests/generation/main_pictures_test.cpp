/*
 * Exercises the download of an offer's main pictures into a folder and the column text that lists
 * them. The first fixture builds an answer from a list of addresses, runs the download and returns
 * the column, which the tests compare with the saved files, the requests the picture host saw and
 * the log. File names are hashed from a millisecond counter that is shared by the whole process,
 * so tests that predict a name first take a value from that counter. The later tests do the same
 * against a market process and through complete generation runs. The stop tests use an address
 * that never gets its answer, so that only an abort can end the wait.
 */
#include "generation/main_pictures.h"

#include "core/app_state.h"
#include "core/codepage.h"
#include "core/digest.h"
#include "core/file_io.h"
#include "core/text.h"
#include "core/time_text.h"
#include "generation/description.h"
#include "generation/generation_runner.h"
#include "generation/offer_fields.h"
#include "generation/offer_request.h"
#include "generation/picture_type.h"
#include "generation/worker_context.h"
#include "market_credentials.h"
#include "picture_host.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

namespace kestrani {
namespace {

using test::FixedClock;
using test::log_lines;
using test::picture_fixture;
using test::PictureHost;
using test::TempDir;
using test::wait_until;

// The expected log lines begin with this text. The fixture's clock never moves, so whole lines can
// be compared.
constexpr const char* kTime = test::kFixedTimeText;

// Builds an offer answer with one imageList element per address, in the given order. The smaller
// size gets the unusable address "x", so a download that picked it instead of the original would
// fail the tests. Addresses go in unescaped and must hold no XML markup characters. An empty
// address still gives an element, while an empty list gives none.
std::string answer_with_pictures(const std::vector<std::string>& urls) {
  std::string list;
  for (const auto& url : urls)
    list += "<imageList><size310x310ImageURI>x</size310x310ImageURI><originalImageURI>" + url +
            "</originalImageURI></imageList>";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>cup</subject>" +
         list + "<unit>piece</unit></toReturn></result></Result></Response></Responses></rsp>";
}

// One picture of the column. The position stays text, so it is compared exactly as it was written.
struct Entry {
  std::string name;
  std::string position;
};

// Splits a picture column "name:1:position:|;..." into its entries.
std::vector<Entry> column_entries(const std::string& column) {
  std::vector<Entry> entries;
  size_t start = 0;
  // The separator is three characters long, hence the step of 3. In "n:1:0:|;m:1:1:|;" the first
  // search ends at 5, the entry is "n:1:0" and the next one starts at 8.
  for (size_t end; (end = column.find(":|;", start)) != std::string::npos; start = end + 3) {
    const std::string entry = column.substr(start, end - start);
    const size_t marker = entry.find(":1:");
    EXPECT_NE(marker, std::string::npos) << entry;
    // For "n:1:0" the marker is at 1, so the name is "n" and the position is read from index 4,
    // which gives "0".
    entries.push_back({entry.substr(0, marker), entry.substr(marker + 3)});
  }
  // The start reaches the end of the column only when the last entry was closed by its separator.
  // An empty column passes and gives no entries.
  EXPECT_EQ(start, column.size()) << "column ends inside an entry: " << column;
  return entries;
}

class MainPicturesTest : public ::testing::Test {
protected:
  // The body "third" is no picture at all. It is expected on disk unchanged, so the download must
  // not depend on the bytes being a known picture format.
  MainPicturesTest()
      : host_({{"/a.jpg", picture_fixture("jfif_header.jpg")},
               {"/b.png", picture_fixture("one_pixel.png")},
               {"/c.jpg", Bytes("third")}}) {
    // Held open until the host goes.
    host_.add("/stall", {.status = 404, .stall = true});
  }

  // Describes item 7 of 9, the numbers that the expected log lines show. The title and the offer
  // number also go into the hashed file names, so the tests repeat them literally. The stop flag
  // is passed by address, which lets a test raise it while the download is running.
  ItemContext item(int package_type) {
    return ItemContext{state_,      clock_,       4,        7,    9, "Cup 500ml", "620001",
                       dir_.path(), package_type, &cancel_, gate_};
  }

  // Runs one download and returns its column. Reading the unit afterwards by its full path shows
  // that the answer can still be used for other fields once the pictures have been walked through.
  std::string run(const std::vector<std::string>& urls, int package_type = 5) {
    XmlTree answer;
    EXPECT_TRUE(answer.load(answer_with_pictures(urls), true));
    std::string column = download_main_pictures(answer, item(package_type));
    EXPECT_EQ(answer.get_text("rsp/Responses/Response/Result/result/toReturn/unit"), "piece");
    return column;
  }

  TempDir dir_;
  AppState state_;
  FixedClock clock_;
  PictureHost host_;
  // Atomic because the stop test sets it from one thread while the download runs on another.
  std::atomic<bool> cancel_{false};
  // Left empty, it holds nothing back, and the pictures are fetched as usual. A gate that returns
  // false ends the item before a picture is requested.
  std::function<bool()> gate_;
};

TEST_F(MainPicturesTest, ThreePicturesGiveThreeFilesAndPositionsFromZero) {
  const std::vector<std::string> urls{host_.url("/a.jpg"), host_.url("/b.png"),
                                      host_.url("/c.jpg")};
  const std::vector<Bytes> bodies{picture_fixture("jfif_header.jpg"),
                                  picture_fixture("one_pixel.png"), "third"};
  // The clock stands still; the names still differ, each naming its own millisecond.
  const long long before = next_picture_millisecond(clock_);

  const std::vector<Entry> entries = column_entries(run(urls));

  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].position, std::to_string(i));
    // The name is the MD5 of the millisecond, the title and the offer number joined without
    // separators. The call before the run used up the value "before", so the three pictures take
    // before + 1, before + 2 and before + 3.
    EXPECT_EQ(entries[i].name, md5_hex(std::to_string(before + 1 + static_cast<long long>(i)) +
                                       "Cup 500ml" + "620001"));
    Bytes saved;
    ASSERT_TRUE(read_file(dir_.path() + "/" + entries[i].name + ".tbi", saved)) << i;
    EXPECT_EQ(saved, bodies[i]);
  }
  // Counting the folder's entries also catches anything left behind besides the three pictures.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/a.jpg", "/b.png", "/c.jpg"}));
  // The log numbers the pictures from 1, while the positions in the column count from 0.
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{
                kTime + std::string("  开始下载 第：7/9  个宝贝   宝贝主图数据！"),
                kTime + std::string("  正在下载 第：1  张 宝贝主图数据... "),
                kTime + std::string("  正在下载 第：2  张 宝贝主图数据... "),
                kTime + std::string("  正在下载 第：3  张 宝贝主图数据... "),
                kTime + std::string("  下载完毕 第：7/9  个宝贝   宝贝主图数据！"),
            }));
}

TEST_F(MainPicturesTest, PackageTypeFourUsesAli) {
  const std::vector<Entry> entries = column_entries(run({host_.url("/a.jpg")}, 4));

  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/" + entries[0].name + ".ali"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/" + entries[0].name + ".tbi"));
  // Of the three package types tried here only 4 changes the extension; 0 is treated like 5.
  EXPECT_STREQ(main_picture_extension(5), ".tbi");
  EXPECT_STREQ(main_picture_extension(0), ".tbi");
}

TEST_F(MainPicturesTest, FailedPicturesAreLeftOutWithoutAFileAndNamedInTheLog) {
  // busy answers 503 once (asked again: saved); down answers 503 every time;
  // missing is a 404 (final at once); the empty address names nothing.
  host_.add("/busy.jpg", {.body = picture_fixture("one_pixel.png"), .failures_first = 1});
  // 99 failures are far more than the download will try, so this picture is never served.
  host_.add("/down.jpg", {.body = picture_fixture("one_pixel.png"), .failures_first = 99});
  const std::vector<std::string> urls{host_.url("/missing.jpg"), "", host_.url("/a.jpg"),
                                      host_.url("/down.jpg"), host_.url("/busy.jpg")};

  const std::vector<Entry> entries = column_entries(run(urls));

  // Positions stay consecutive from 0 over the pictures that were saved.
  ASSERT_EQ(entries.size(), 2u);
  // The third and fifth addresses are the ones that succeed, and they get positions 0 and 1. A
  // position therefore counts saved pictures and not places in the answer.
  const Bytes expected[] = {picture_fixture("jfif_header.jpg"), picture_fixture("one_pixel.png")};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].position, std::to_string(i));
    Bytes saved;
    ASSERT_TRUE(read_file(dir_.path() + "/" + entries[i].name + ".tbi", saved)) << i;
    EXPECT_EQ(saved, expected[i]) << i;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
  EXPECT_EQ(host_.requests("/missing.jpg"), 1);
  // An address that keeps answering 503 is given up after three requests in total.
  EXPECT_EQ(host_.requests("/down.jpg"), 3);
  EXPECT_EQ(host_.requests("/busy.jpg"), 2);

  const std::vector<std::string> lines = log_lines(state_);
  // The start and end lines make 2, each of the five addresses logs a download line, and the three
  // failures add one line each: 2 + 5 + 3 = 10. A failure directly follows its own download line,
  // which puts the three at indexes 2, 4 and 7.
  ASSERT_EQ(lines.size(), 10u);
  // Here k is the picture's place in the answer, counted from 1. Skipped pictures count too, so
  // the fourth address is reported as 4 although only one picture was saved before it.
  auto failure = [](int k, const std::string& address) {
    return kTime + std::string("  第：") + std::to_string(k) + "  张 宝贝主图下载失败，已略过：" +
           address;
  };
  EXPECT_EQ(lines[2], failure(1, host_.url("/missing.jpg")));
  EXPECT_EQ(lines[4], failure(2, ""));
  EXPECT_EQ(lines[7], failure(4, host_.url("/down.jpg")));
}

TEST_F(MainPicturesTest, APictureThatCannotBeWrittenIsLeftOut) {
  // A folder in place of the picture's file: the bytes arrive but cannot be kept.
  const long long next = next_picture_millisecond(clock_) + 1;
  // Predicts the name that the first picture will get. Nothing else may draw from the counter
  // between this point and the run, or the folder would stand under a name that is not used.
  const std::string name = md5_hex(std::to_string(next) + "Cup 500ml" + "620001");
  std::filesystem::create_directory(dir_.path() + "/" + name + ".tbi");

  EXPECT_EQ(run({host_.url("/a.jpg")}), "");
  const std::vector<std::string> lines = log_lines(state_);
  // The start line, the download line, the failure and the end line: a failed write skips the
  // picture but does not cut the item short.
  ASSERT_EQ(lines.size(), 4u);
  // Only the beginning is compared, up to the opening bracket. The text inside the bracket is left
  // open.
  EXPECT_TRUE(lines[2].starts_with(kTime + std::string("  第：1  张 宝贝主图下载失败，已略过：") +
                                   host_.url("/a.jpg") + "（"))
      << lines[2];
}

TEST_F(MainPicturesTest, OfferWithoutPicturesGivesAnEmptyColumnAndTheFramingLines) {
  EXPECT_EQ(run({}), "");
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{
                kTime + std::string("  开始下载 第：7/9  个宝贝   宝贝主图数据！"),
                kTime + std::string("  下载完毕 第：7/9  个宝贝   宝贝主图数据！"),
            }));
}

TEST_F(MainPicturesTest, StopDuringADownloadEndsPromptlyAndFetchesNoMore) {
  std::thread stopper([this] {
    // Two seen requests mean that the first picture is done and the stalled one has reached the
    // host. Raising the flag earlier could stop the run before the stalled transfer began, and the
    // abort would go untested.
    wait_until([this] { return host_.seen().size() == 2; });
    cancel_ = true;
  });

  auto result = std::async(std::launch::async, [&] {
    return run({host_.url("/a.jpg"), host_.url("/stall"), host_.url("/b.png")});
  });
  // The host holds "/stall" for as long as it lives: only the abort hook ends the wait.
  const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Joined before the assertion, because ASSERT_TRUE returns from the test on failure and
  // destroying a thread that is still joinable terminates the program.
  stopper.join();
  ASSERT_TRUE(ended);

  // The picture cut short by the stop gets neither an entry nor a file.
  const std::vector<Entry> entries = column_entries(result.get());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/" + entries[0].name + ".tbi"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/a.jpg", "/stall"}));
  // The second picture's download line stays the last one, so a stop is logged neither as a failed
  // picture nor with the line that closes the item.
  EXPECT_EQ(log_lines(state_).back(), kTime + std::string("  正在下载 第：2  张 宝贝主图数据... "));
}

TEST_F(MainPicturesTest, StoppedAtThePauseGateFetchesNothing) {
  gate_ = [] { return false; };

  EXPECT_EQ(run({host_.url("/a.jpg")}), "");
  EXPECT_TRUE(host_.seen().empty());
  // A single picture that downloads normally would give three lines: start, download and end.
  EXPECT_EQ(log_lines(state_).size(), 1u);
}

TEST(NextPictureMillisecond, FollowsTheClockButNeverRepeats) {
  const FixedClock past{{2014, 4, 26, 6, 40, 5, 123}};
  const long long first = next_picture_millisecond(past);
  // Not an exact match, since other tests in the same process may already have pushed the shared
  // counter past this clock's reading.
  EXPECT_GE(first, epoch_time_value(past.now_local(), EpochUnit::Milliseconds));
  EXPECT_EQ(next_picture_millisecond(past), first + 1);

  // A clock ahead of every value handed out so far gives its own reading.
  LocalDateTime later{2100, 1, 1, 0, 0, 0, 7};
  // The year is raised until the clock reads later than the last value handed out. This matters
  // when the tests are repeated in one process: the first pass leaves the counter in 2100, so the
  // next one has to move on to 2101.
  while (epoch_time_value(later, EpochUnit::Milliseconds) <= first + 1)
    ++later.year;
  const long long ahead = epoch_time_value(later, EpochUnit::Milliseconds);
  EXPECT_EQ(next_picture_millisecond(FixedClock{later}), ahead);
  // Going back to the old clock does not take the counter back; it goes on from the highest value
  // given out.
  EXPECT_EQ(next_picture_millisecond(past), ahead + 1);
}

TEST(NextPictureMillisecond, ConcurrentWorkersNeverShareAValue) {
  const FixedClock clock;
  // Each thread appends to a vector of its own, so the test needs no lock. The outer vector has
  // its full size from the start, which keeps the references held by the threads valid.
  std::vector<std::vector<long long>> values(5);
  std::vector<std::thread> workers;
  for (auto& mine : values)
    workers.emplace_back([&clock, &mine] {
      for (int i = 0; i < 200; ++i)
        mine.push_back(next_picture_millisecond(clock));
    });
  for (auto& worker : workers)
    worker.join();
  std::set<long long> distinct;
  for (const auto& mine : values)
    distinct.insert(mine.begin(), mine.end());
  // Five threads draw 200 values each from a clock that stands still. One value given out twice
  // would leave fewer than 1000 in the set.
  EXPECT_EQ(distinct.size(), 1000u);
}

// ---- Against kestrani-market's picture hosts ----

constexpr const char* kMainPictureHost = "cbu.localhost";

// Uses real offer answers and pictures from a market process that is started for each test and
// supplies the credential that signs the requests.
class MainPicturesAgainstMarket : public ::testing::Test {
protected:
  void SetUp() override {
    // With head counts 0 the configuration's stored credentials are the credentials.
    market_ = std::make_unique<test::MarketProcess>(
        std::vector<std::string>{"--key-head", "0", "--secret-head", "0"});
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on a
    // running market and a credential.
    ASSERT_TRUE(market_->running());
    const std::vector<ApiCredential> ring = test::market_credentials(*market_);
    ASSERT_FALSE(ring.empty());
    state_.set_credentials({ring[0]});
  }

  // Fetches the offer's answer as a worker does.
  bool fetch(WorkerContext& worker, const std::string& offer_id) {
    // The fetch logs into a state of its own and keeps state_ free of its lines. The credentials
    // have to be copied over, because the requests are signed from the state named in the
    // environment.
    AppState fetch_log;
    fetch_log.set_credentials(state_.credentials());
    worker.worker_number = 1;
    worker.row.offer_id = offer_id;
    const RunEnvironment env{fetch_log, clock_,   market_->host_port("gw.localhost"),
                             1,         &cancel_, {}};
    return fetch_offer(worker, env) == OfferAnswer::Answered;
  }

  TempDir dir_;
  AppState state_;
  FixedClock clock_;
  std::atomic<bool> cancel_{false};
  std::unique_ptr<test::MarketProcess> market_;
};

TEST_F(MainPicturesAgainstMarket, ThreePicturesGiveThreeFilesOfThePackageTypesExtension) {
  const std::vector<std::string> paths{"/img/ibank/600000000001_1.jpg",
                                       "/img/ibank/600000000001_2.jpg",
                                       "/img/ibank/600000000001_3.png"};
  const std::vector<std::string> types{"jpg", "jpg", "png"};
  for (const auto& [package_type, extension] :
       std::vector<std::pair<int, std::string>>{{5, ".tbi"}, {4, ".ali"}}) {
    SCOPED_TRACE(extension);
    WorkerContext worker;
    ASSERT_TRUE(fetch(worker, "600000000001"));
    // Cleared after the offer request and in both passes, so that the counts below cover one pass
    // only. Without it the second pass would find 2 requests per path and 6 in total.
    ASSERT_TRUE(market_->reset_stats());
    // Each pass gets its own folder, otherwise the second would count the first one's files as
    // well.
    const std::string folder = dir_.file("shop" + extension);
    std::filesystem::create_directory(folder);
    const ItemContext item{
        state_, clock_,       1,        1, 1, "不锈钢保温杯 500ml", "600000000001",
        folder, package_type, &cancel_, {}};

    const std::vector<Entry> entries = column_entries(download_main_pictures(worker.xml, item));

    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].position, std::to_string(i));
      Bytes saved;
      ASSERT_TRUE(read_file(folder + "/" + entries[i].name + extension, saved)) << i;
      // The format is detected from the saved bytes. JPEG and PNG pictures share the package
      // type's extension, so the file name says nothing about the format.
      EXPECT_EQ(detect_picture_type(saved), types[i]) << i;
    }
    EXPECT_EQ(std::set<std::string>({entries[0].name, entries[1].name, entries[2].name}).size(),
              3u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
    const test::MarketStats stats = market_->stats();
    for (const auto& path : paths)
      EXPECT_EQ(stats.count(kMainPictureHost, path), 1) << path;
    EXPECT_EQ(stats.number("picture_requests"), 3);
  }
}

// The worker calls both steps: the package gets the local links and the picture
// column, and the pictures lie beside it.
TEST_F(MainPicturesAgainstMarket, GenerationRunWritesLinksAndPictureColumnsIntoThePackage) {
  state_.set_package_type(5);
  state_.set_download_desc_pictures(true);
  state_.set_desc_picture_failure_mode(3);
  const std::string package_path = dir_.file("shop.csv");
  state_.choose_save_path(package_path);
  state_.append_row("列表标题", "", "http://detail.localhost/offer/600000000001.html",
                    "600000000001");
  state_.append_row("列表标题", "", "http://detail.localhost/offer/600000000009.html",
                    "600000000009");
  RunControls controls;
  test::RecordingMessageSink messages;
  TempDir home;
  GenerationRunner runner(state_, controls, messages,
                          GenerationSettings{market_->host_port("gw.localhost"), home.path()},
                          clock_);

  ASSERT_TRUE(runner.start_generation());
  ASSERT_TRUE(runner.wait_until_ended(std::chrono::seconds(60)));

  Bytes package;
  ASSERT_TRUE(read_file(package_path, package));
  // The package is stored in GBK and has to be converted before the UTF-8 literals below can be
  // found in it.
  const std::string text = gbk_to_utf8(package);
  // The pictures lie in a folder named like the package without its extension, so "shop.csv" goes
  // with "shop".
  const std::string picture_folder = dir_.file("shop");
  // These titles come from the offer answers and not from the rows, which were both added with the
  // same list title.
  for (const char* title : {"不锈钢保温杯 500ml 商务礼品", "便携双肩包 防水"})
    EXPECT_NE(text.find("file://" + picture_folder + "/" + item_folder_name(title) + "/"),
              std::string::npos)
        << title;
  int main_pictures = 0;
  for (const auto& file : std::filesystem::directory_iterator(picture_folder)) {
    // Passes over the item folders, which hold the description pictures.
    if (file.path().extension() != ".tbi")
      continue;
    ++main_pictures;
    EXPECT_NE(text.find(file.path().stem().string() + ":1:"), std::string::npos);
  }
  EXPECT_EQ(main_pictures, 4);
  EXPECT_EQ(text.find("http://img."), std::string::npos) << "a description picture stayed remote";
  // Two description and three main pictures, one main picture and the flaky
  // picture twice.
  EXPECT_EQ(market_->stats().number("picture_requests"), 8);
}

// Stopping a run while a main picture is in flight aborts the transfer: the run
// ends at once and writes no package.
TEST(MainPicturesInARun, StopDuringAPictureEndsTheRunPromptlyWithoutAPackage) {
  TempDir dir;
  // A separate host from the gateway, so that the requests it has seen are picture requests only.
  PictureHost host;
  host.add("/stall", {.status = 404, .stall = true});
  const std::string answer =
      answer_with_pictures({"http://127.0.0.1:0/never", "http://127.0.0.1:0/never"});
  // Every open-API request gets the one answer.
  PictureHost gateway;
  gateway.add("/openapi/",
              {.body = replace_all(answer, "http://127.0.0.1:0/never", host.url("/stall")),
               .whole_prefix = true});
  AppState state;
  state.set_credentials({{"1234567", "1234567890"}});
  state.set_package_type(5);
  const std::string package_path = dir.file("shop.csv");
  state.choose_save_path(package_path);
  state.append_row("cup", "", "", "620001");
  RunControls controls;
  test::RecordingMessageSink messages;
  TempDir home;
  const FixedClock clock;
  GenerationRunner runner(state, controls, messages,
                          GenerationSettings{gateway.host_port(), home.path()}, clock);

  ASSERT_TRUE(runner.start_generation());
  // Both main pictures of the item are in flight together.
  ASSERT_TRUE(wait_until([&] { return host.seen().size() == 2; }));
  // Both transfers have reached the host by now, so the stop meets pictures in progress and not
  // ones still to be requested.
  runner.stop_generation();
  // The host holds the pictures for as long as it lives: only the abort ends the wait.
  ASSERT_TRUE(runner.wait_until_ended(std::chrono::seconds(20)));

  EXPECT_FALSE(std::filesystem::exists(package_path));
  // One request for each of the two pictures: an aborted transfer is not tried again.
  EXPECT_EQ(host.seen(), (std::vector<std::string>{"/stall", "/stall"}));
  EXPECT_EQ(state.log_text().find("下载完毕"), std::string::npos);
}

} // namespace
} // namespace kestrani
