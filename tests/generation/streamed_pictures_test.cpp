// An item's pictures fetched ahead through its worker's connections, their
// bodies written to files as they arrive: each lands whole under its final
// name with the type its bytes tell, a file that cannot be written is named in
// the log by the path it was meant for, and the pictures past each cap are left
// out with a log line naming them.
#include "generation/description.h"
#include "generation/main_pictures.h"
#include "generation/picture_prefetch.h"

#include "core/digest.h"
#include "core/file_io.h"
#include "description_log_lines.h"
#include "picture_host.h"
#include "regex/regex_matcher.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "web/transfer_session.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace kestrani {
namespace {

using test::line;
using test::log_lines;

namespace fs = std::filesystem;

// A PNG of about 5 MB: far more than any read of a transfer.
Bytes large_png() {
  Bytes bytes("\x89PNG\r\n\x1A\n", 8);
  for (size_t i = 0; bytes.size() < 5 * 1024 * 1024 + 3; ++i)
    bytes.push_back(static_cast<char>(i * 13 % 253));
  return bytes;
}

// A GIF of a few hundred kilobytes.
Bytes gif() {
  Bytes bytes = "GIF89a";
  bytes.resize(300'000, 'g');
  return bytes;
}

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file())
        names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StreamedPictures : public ::testing::Test {
protected:
  StreamedPictures() {
    fs::create_directory(picture_folder());
    state_.set_download_desc_pictures(true);
    state_.set_desc_picture_failure_mode(1);
  }

  std::string picture_folder() const { return dir_.file("shop"); }
  std::string item_folder() const { return picture_folder() + "/Cup500"; }

  std::string answer_text(const std::vector<std::string>& described,
                          const std::vector<std::string>& main) const {
    std::string details;
    for (const std::string& target : described)
      details += "&lt;IMG src=\"http://" + host_.address(target) + "\"&gt;";
    std::string images;
    for (const std::string& target : main)
      images +=
          "<imageList><originalImageURI>" + host_.url(target) + "</originalImageURI></imageList>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
           "<toReturn><subject>cup</subject><details>" +
           details + "</details>" + images +
           "</toReturn></result></Result></Response></Responses></rsp>";
  }

  // Both steps of one item, its pictures fetched ahead first. Checks that the
  // results waiting for their steps hold no body in memory.
  void run_item(const std::vector<std::string>& described, const std::vector<std::string>& main) {
    XmlTree answer;
    ASSERT_TRUE(answer.load(answer_text(described, main), true));
    ItemContext item{state_,   clock_,           2, 3,        10, "Cup 500",
                     "620001", picture_folder(), 5, &cancel_, {}};
    item.session = &session_;
    PicturePrefetch prefetched;
    item.prefetched = &prefetched;
    const std::vector<std::string> before = files_in(picture_folder());
    ASSERT_TRUE(prefetch_item_pictures(answer, item, picture_matcher_, cjk_matcher_));
    // Fetched, yet nothing under any name before the steps name the files.
    EXPECT_EQ(files_in(picture_folder()), before);
    EXPECT_TRUE(files_in(item_folder()).empty());
    for (const std::string& target : described) {
      const std::string url = host_.url(target);
      std::optional<FetchAttempt> ready = prefetched.take(url, PictureRound::First);
      if (!ready)
        continue;
      EXPECT_TRUE(ready->body.empty()) << target;
      EXPECT_TRUE(ready->body_file) << target;
      prefetched.put(url, PictureRound::First, std::move(*ready));
    }
    description_ = process_description(answer, item, picture_matcher_, cjk_matcher_);
    column_ = download_main_pictures(answer, item);
  }

  std::string main_file(size_t i) const {
    const size_t at = column_.find(":1:" + std::to_string(i) + ":|;");
    return at == std::string::npos || at < 32 ? std::string()
                                              : column_.substr(at - 32, 32) + ".tbi";
  }

  test::TempDir dir_;
  AppState state_;
  test::FixedClock clock_;
  std::atomic<bool> cancel_{false};
  test::PictureHost host_;
  // Goes before the host, closing the connections it kept open to it.
  TransferSession session_;
  RegexMatcher picture_matcher_;
  RegexMatcher cjk_matcher_;
  std::string description_;
  std::string column_;
};

TEST_F(StreamedPictures, LargePicturesLandWholeUnderTheirNamesWithTheTypeOfTheirBytes) {
  const Bytes big = large_png();
  host_.add("/d/big", {.body = big});
  host_.add("/d/small", {.body = gif()});
  host_.add("/m/big.jpg", {.body = big});
  run_item({"/d/big", "/d/small"}, {"/m/big.jpg"});

  const std::string big_name = md5_hex16(host_.address("/d/big")) + ".png";
  const std::string small_name = md5_hex16(host_.address("/d/small")) + ".gif";
  std::vector<std::string> expected = {big_name, small_name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_in(item_folder()), expected);
  Bytes back;
  ASSERT_TRUE(read_file(item_folder() + "/" + big_name, back));
  EXPECT_TRUE(back == big);
  ASSERT_TRUE(read_file(item_folder() + "/" + small_name, back));
  EXPECT_TRUE(back == gif());
  EXPECT_NE(description_.find("file://" + item_folder() + "/" + big_name), std::string::npos);

  ASSERT_FALSE(main_file(0).empty()) << column_;
  EXPECT_EQ(files_in(picture_folder()), std::vector<std::string>{main_file(0)});
  ASSERT_TRUE(read_file(picture_folder() + "/" + main_file(0), back));
  EXPECT_TRUE(back == big);
  EXPECT_EQ(PendingFile::open_count(), 0);
}

TEST_F(StreamedPictures, APictureThatCannotBeWrittenIsLoggedWithItsPath) {
  // A file where the item's folder should be: no picture can go there.
  ASSERT_TRUE(write_file_unsynced(item_folder(), "in the way"));
  host_.add("/d/1", {.body = gif()});
  run_item({"/d/1"}, {});

  const std::string path = item_folder() + "/" + md5_hex16(host_.address("/d/1")) + ".gif";
  const std::vector<std::string> log = log_lines(state_);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      line(" 线程：2  第:3/10 个宝贝 描述图片 文件写失败：" + path + "（" +
                           std::strerror(ENOTDIR) + "）")),
            log.end());
  // The link stays as it was (failure mode 1), and no file appeared.
  EXPECT_NE(description_.find("http://" + host_.address("/d/1")), std::string::npos);
  EXPECT_EQ(files_in(picture_folder()), std::vector<std::string>{"Cup500"});
}

TEST_F(StreamedPictures, PicturesPastEitherCapAreNotFetchedAndAreNamedInALogLine) {
  state_.set_desc_pictures_per_offer(2);
  state_.set_pictures_per_offer(1);
  std::vector<std::string> described;
  for (int i = 1; i <= 6; ++i) {
    described.push_back("/d/" + std::to_string(i));
    host_.add(described.back(), {.body = gif()});
  }
  host_.add("/m/1.jpg", {.body = gif()});
  host_.add("/m/2.jpg", {.body = gif()});
  run_item(described, {"/m/1.jpg", "/m/2.jpg"});

  // Fetched ahead together: in any order.
  std::vector<std::string> seen = host_.seen();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"/d/1", "/d/2", "/m/1.jpg"}));
  EXPECT_EQ(files_in(item_folder()).size(), 2u);
  EXPECT_EQ(files_in(picture_folder()).size(), 1u);
  // The links past the cap stay as they are.
  for (int i = 3; i <= 6; ++i)
    EXPECT_NE(description_.find("http://" + host_.address(described[i - 1])), std::string::npos);
  const std::vector<std::string> log = log_lines(state_);
  const auto has = [&](const std::string& wanted) {
    return std::find(log.begin(), log.end(), wanted) != log.end();
  };
  EXPECT_TRUE(
      has(line(" 线程：2  第:3/10 个宝贝 描述图片超过上限 2 张，已略过 4 张：" + host_.url("/d/3") +
               " " + host_.url("/d/4") + " " + host_.url("/d/5") + " 等")));
  EXPECT_TRUE(has(
      line(" 线程：2  第:3/10 个宝贝 主图超过上限 1 张，已略过 1 张：" + host_.url("/m/2.jpg"))));
}

} // namespace
} // namespace kestrani
