// The description and main-picture steps driven through a scripted fetch:
// what they ask for in what order, what they write and link, and what they log,
// for every kind of answer a picture host gives; fetched ahead together or one
// at a time when each step needs it.
#include "generation/description.h"
#include "generation/main_pictures.h"
#include "generation/picture_prefetch.h"

#include "core/digest.h"
#include "core/file_io.h"
#include "description_log_lines.h"
#include "picture_host.h"
#include "regex/regex_matcher.h"
#include "scripted_fetch.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "web/transfer_session.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrani {
namespace {

using test::answered;
using test::log_lines;
using test::no_answer;
using test::picture_fixture;
using test::ScriptedFetch;
using test::TempDir;

// Never asked for: the scripted fetch stands in for every host.
constexpr const char* kHost = "127.0.0.1:1";

// The address without its scheme, which is the form the saved files' names are hashed from.
std::string addr(const std::string& path) {
  return kHost + path;
}
std::string url(const std::string& path) {
  return "http://" + addr(path);
}

// An answer with the description HTML (its "&", "<" and ">" escaped as the
// open API escapes them) and the main pictures.
std::string answer_text(std::string_view html, const std::vector<std::string>& pictures = {}) {
  std::string details;
  for (char c : html) {
    if (c == '&')
      details += "&amp;";
    else if (c == '<')
      details += "&lt;";
    else if (c == '>')
      details += "&gt;";
    else
      details += c;
  }
  std::string images;
  // Picture addresses go in unescaped, unlike the HTML above, so a caller must not pass one with
  // "&" or "<" in it. An empty list leaves the answer with no main pictures.
  for (const std::string& picture : pictures)
    images += "<imageList><originalImageURI>" + picture + "</originalImageURI></imageList>";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>cup</subject><details>" +
         details + "</details>" + images +
         "</toReturn></result></Result></Response></Responses></rsp>";
}

using test::failure_line;
using test::kDoneLine;
using test::kStartLine;
using test::line;
using test::picture_line;

FetchAttempt jpeg() {
  return answered(200, picture_fixture("jfif_header.jpg"));
}
FetchAttempt png() {
  return answered(200, picture_fixture("one_pixel.png"));
}

// Drives the steps with a real folder on disk but scripted answers. Tests that run several cases
// hand in their own state and fetch, so that each case's log and call list start empty.
class PictureStepsScripted : public ::testing::Test {
protected:
  PictureStepsScripted() {
    // Only the outer folder is made here. The item's own folder below it is left to the steps, so
    // item_files takes its absence as no files.
    std::filesystem::create_directory(picture_folder());
    state_.set_download_desc_pictures(true);
    state_.set_desc_picture_failure_mode(1);
  }

  ItemContext item(AppState& state, ScriptedFetch& fetch) {
    // Filled by position: the 2, 3 and 10 come out in the log as worker 2 and item 3/10, and the
    // title "Cup 500" gives the folder name "Cup500". Session and prefetched are left alone, which
    // makes the steps fetch one picture at a time.
    ItemContext context{state,    clock_,           2, 3,        10,   "Cup 500",
                        "620001", picture_folder(), 5, &cancel_, gate_};
    context.fetch = &fetch;
    return context;
  }

  std::string describe(std::string_view html, AppState& state, ScriptedFetch& fetch) {
    XmlTree answer;
    EXPECT_TRUE(answer.load(answer_text(html), true));
    return process_description(answer, item(state, fetch), picture_matcher_, cjk_matcher_);
  }
  std::string describe(std::string_view html) { return describe(html, state_, fetch_); }

  std::string picture_folder() const { return dir_.file("shop"); }
  std::string item_folder() const { return picture_folder() + "/Cup500"; }

  // The local link that replaces an address, with the type of its bytes.
  std::string link(const std::string& address, const std::string& type) const {
    return "file://" + item_folder() + "/" + md5_hex16(address) + "." + type;
  }
  // The names of the files in the item's folder.
  std::vector<std::string> item_files() const {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(item_folder()))
      for (const auto& file : std::filesystem::directory_iterator(item_folder()))
        names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  AppState state_;
  test::FixedClock clock_;
  // Raised by tests from inside a scripted request, so the stop lands while a picture is being
  // fetched.
  std::atomic<bool> cancel_{false};
  std::function<bool()> gate_;
  ScriptedFetch fetch_;
  RegexMatcher picture_matcher_;
  RegexMatcher cjk_matcher_;
};

// Runs one picture through the description step per case and compares the HTML, the requests, the
// files and the log. For example "mode 3: fails, then saved" gets a 404, then the JPEG: rounds
// "fa" expects a first and an again request, value "jpg" a link to the saved file, and log "r" one
// retry line.
TEST_F(PictureStepsScripted, DescriptionFailureModesByAnswer) {
  const FetchAttempt missing = answered(404, "<html>not here</html>");
  const FetchAttempt empty = answered(200);
  struct Case {
    const char* name;
    int mode;
    bool background; // in a background attribute (pass B) instead of an img tag (pass A)
    std::vector<FetchAttempt> answers; // one per request of the picture
    const char* value;                 // the address, "jpg"/"png" for its link, "" when removed
    const char* rounds;                // f first round, a the further attempt of mode 3
    const char* log; // after the picture line: r retry, d deleted, f final failure
  };
  // Mode 0 has to behave like mode 1, which keeps the address. When mode 3 fails twice the address
  // goes in both passes, but only pass B also logs the final failure, hence "r" in one row and
  // "rf" in the other.
  const Case cases[] = {
      {"keep: error status", 1, false, {missing}, "address", "f", ""},
      {"unknown mode keeps", 0, true, {no_answer()}, "address", "f", ""},
      {"delete: zero bytes", 2, false, {empty}, "", "f", "d"},
      {"delete: error page", 2, true, {answered(500, "<html>busy</html>")}, "", "f", "d"},
      {"delete: no answer", 2, false, {no_answer()}, "", "f", "d"},
      {"mode 3: saved at once", 3, false, {jpeg()}, "jpg", "f", ""},
      {"mode 3: fails, then saved", 3, false, {missing, jpeg()}, "jpg", "fa", "r"},
      {"mode 3: zero bytes, then saved in pass B", 3, true, {empty, png()}, "png", "fa", "r"},
      {"mode 3: fails twice in pass A", 3, false, {missing, empty}, "", "fa", "r"},
      {"mode 3: fails twice in pass B", 3, true, {no_answer(), missing}, "", "fa", "rf"},
  };
  const std::string address = addr("/d/a.jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(c.mode);
    ScriptedFetch fetch;
    fetch.script("http://" + address, c.answers);
    const std::string html = c.background ? "<td background=\"http://" + address + "\">"
                                          : "<img src=\"http://" + address + "\">";

    const std::string description = describe(html, state, fetch);

    const std::string value = std::string(c.value) == "address" ? "http://" + address
                              : *c.value                        ? link(address, c.value)
                                                                : "";
    // The step puts its own pair of quotes round each value inside the ones already there: src="X"
    // comes back as src=""X"", even when the address is kept, and a removed picture leaves four
    // quotes in a row.
    EXPECT_EQ(description,
              (c.background ? "<td background=\"\"" : "<img src=\"\"") + value + "\"\">");
    std::vector<std::string> calls;
    for (const char* round = c.rounds; *round; ++round)
      calls.push_back((*round == 'f' ? "first http://" : "again http://") + address);
    EXPECT_EQ(fetch.calls(), calls);
    const bool linked = value.starts_with("file://");
    EXPECT_EQ(item_files(), linked ? std::vector<std::string>{md5_hex16(address) + "." + c.value}
                                   : std::vector<std::string>{});
    if (linked) {
      Bytes saved;
      ASSERT_TRUE(read_file(item_folder() + "/" + md5_hex16(address) + "." + c.value, saved));
      // A linked case ends with the answer that succeeded, so the last body is the one on disk,
      // not the 404 page before it.
      EXPECT_EQ(saved, c.answers.back().body);
    }
    std::vector<std::string> expected{kStartLine, kDoneLine, picture_line(1, 1)};
    for (const char* code = c.log; *code; ++code)
      expected.push_back(*code == 'r'   ? failure_line("正在重新下载", 1, 1)
                         : *code == 'd' ? failure_line("已经删除", 1, 1)
                                        : failure_line("重新下载失败===已经删除图片", 1, 1));
    EXPECT_EQ(log_lines(state), expected);
    // The cases share one address and so one item folder; a file left here would be counted in the
    // next case.
    std::filesystem::remove_all(item_folder());
  }
}

TEST_F(PictureStepsScripted, DescriptionAsksInMatchOrderAndLinksEachAddressToItsFile) {
  state_.set_desc_picture_failure_mode(2);
  // The answer holds the page's "&" as "&amp;": asked for as "&", named and
  // linked as the description holds it. A Chinese path is asked for in GBK.
  const std::string query = addr("/d/q.jpg?w=1&amp;h=2");
  const std::string chinese = addr("/d/图.png");
  // Nothing is scripted for this address, which the test expects to count as a failure: mode 2
  // then removes the address and logs the deletion.
  const std::string gone = addr("/d/gone.jpg");
  const std::string back = addr("/d/back.png");
  fetch_.script(url("/d/q.jpg?w=1&h=2"), {jpeg()});
  fetch_.script(url("/d/%CD%BC.png"), {png()});
  fetch_.script(url("/d/back.png"), {png()});
  const std::string html = "<table background=\"http://" + back + "\"><img src=\"" +
                           url("/d/q.jpg?w=1&h=2") + "\"><img src=\"http://" + gone +
                           "\"><img src=\"http://" + chinese + "\"></table>";

  const std::string description = describe(html);

  EXPECT_EQ(description, "<table background=\"\"" + link(back, "png") + "\"\"><img src=\"\"" +
                             link(query, "jpg") + "\"\"><img src=\"\"\"\"><img src=\"\"" +
                             link(chinese, "png") + "\"\"></table>");
  // The background comes first in the page but is asked for last, because img tags are handled in
  // a pass of their own before background attributes. Within the img pass the order is that of the
  // page.
  EXPECT_EQ(fetch_.calls(), (std::vector<std::string>{
                                "first " + url("/d/q.jpg?w=1&h=2"), "first " + url("/d/gone.jpg"),
                                "first " + url("/d/%CD%BC.png"), "first " + url("/d/back.png")}));
  std::vector<std::string> files{md5_hex16(query) + ".jpg", md5_hex16(chinese) + ".png",
                                 md5_hex16(back) + ".png"};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(item_files(), files);
  // Each pass numbers its own pictures, so the three images run from 1/3 to 3/3 and the background
  // starts again at 1/1.
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 3), picture_line(2, 3),
                                      failure_line("已经删除", 2, 3), picture_line(3, 3),
                                      picture_line(1, 1)}));
}

// The JPEG for a.jpg is scripted to succeed, yet after the stop it must be neither saved nor
// linked. Both addresses stay in the description, with the extra quotes, and b.jpg is neither
// asked for nor logged.
TEST_F(PictureStepsScripted, AStopDuringADescriptionPictureWritesAndAsksNothingMore) {
  state_.set_desc_picture_failure_mode(3);
  fetch_.script(url("/d/a.jpg"), {jpeg()});
  fetch_.script(url("/d/b.jpg"), {jpeg()});
  fetch_.on_request([this](const std::string& asked) {
    if (asked == url("/d/a.jpg"))
      cancel_ = true;
  });
  const std::string html =
      "<img src=\"" + url("/d/a.jpg") + "\"><img src=\"" + url("/d/b.jpg") + "\">";

  const std::string description = describe(html);

  EXPECT_EQ(description,
            "<img src=\"\"" + url("/d/a.jpg") + "\"\"><img src=\"\"" + url("/d/b.jpg") + "\"\">");
  EXPECT_EQ(fetch_.calls(), std::vector<std::string>{"first " + url("/d/a.jpg")});
  EXPECT_TRUE(item_files().empty());
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 2)}));
}

// Splits a picture column "name:1:position:|;..." into its names, checking the
// positions run from 0.
std::vector<std::string> column_names(const std::string& column) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t end; (end = column.find(":|;", start)) != std::string::npos; start = end + 3) {
    const std::string entry = column.substr(start, end - start);
    // A name is 32 characters, so the second entry, for example, must have ":1:1" from there on.
    // The name is added after the check, which keeps names.size() equal to the expected position.
    // An entry shorter than 32 characters makes substr throw.
    EXPECT_EQ(entry.substr(32), ":1:" + std::to_string(names.size())) << entry;
    names.push_back(entry.substr(0, 32));
  }
  // Fails on half an entry after the last ":|;". An empty column passes and gives no names.
  EXPECT_EQ(start, column.size()) << column;
  return names;
}

// Of five pictures the first and last arrive; lost.jpg has no script and fails like the empty body
// and the 404. Failed ones take no place in the column, so the last picture is at position 1, not
// 4, which column_names checks.
TEST_F(PictureStepsScripted, MainPicturesKeepWhatArrivedAndNameWhatDidNot) {
  fetch_.script(url("/m/1.jpg"), {jpeg()});
  fetch_.script(url("/m/empty.jpg"), {answered(200)});
  fetch_.script(url("/m/missing.jpg"), {answered(404, "<html>not here</html>")});
  fetch_.script(url("/m/2.png"), {png()});
  const std::vector<std::string> pictures{url("/m/1.jpg"), url("/m/empty.jpg"),
                                          url("/m/missing.jpg"), url("/m/lost.jpg"),
                                          url("/m/2.png")};
  XmlTree answer;
  ASSERT_TRUE(answer.load(answer_text("", pictures), true));

  const std::vector<std::string> names =
      column_names(download_main_pictures(answer, item(state_, fetch_)));

  ASSERT_EQ(names.size(), 2u);
  const Bytes expected[] = {jpeg().body, png().body};
  for (size_t i = 0; i < names.size(); ++i) {
    Bytes saved;
    ASSERT_TRUE(read_file(picture_folder() + "/" + names[i] + ".tbi", saved)) << i;
    EXPECT_EQ(saved, expected[i]);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(picture_folder()), {}), 2);
  std::vector<std::string> calls;
  for (const std::string& picture : pictures)
    calls.push_back("first " + picture);
  EXPECT_EQ(fetch_.calls(), calls);
  std::vector<std::string> expected_log{line("  开始下载 第：3/10  个宝贝   宝贝主图数据！")};
  for (int k = 1; k <= 5; ++k) {
    expected_log.push_back(line("  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... "));
    // The log numbers pictures by their place in the answer, failures included: k = 2 is
    // pictures[1], empty.jpg, and k = 4 is pictures[3], lost.jpg.
    if (k >= 2 && k <= 4)
      expected_log.push_back(line("  第：" + std::to_string(k) + "  张 宝贝主图下载失败，已略过：" +
                                  pictures[static_cast<size_t>(k - 1)]));
  }
  expected_log.push_back(line("  下载完毕 第：3/10  个宝贝   宝贝主图数据！"));
  EXPECT_EQ(log_lines(state_), expected_log);
}

// The stop comes with the second request: the first picture is already on disk and stays in the
// column, the second's answer is thrown away though it is a good JPEG, and the third is never
// asked for.
TEST_F(PictureStepsScripted, AStopDuringAMainPictureKeepsOnlyWhatWasSavedBefore) {
  fetch_.script(url("/m/1.jpg"), {jpeg()});
  fetch_.script(url("/m/2.jpg"), {jpeg()});
  fetch_.on_request([this](const std::string& asked) {
    if (asked == url("/m/2.jpg"))
      cancel_ = true;
  });
  XmlTree answer;
  ASSERT_TRUE(
      answer.load(answer_text("", {url("/m/1.jpg"), url("/m/2.jpg"), url("/m/3.jpg")}), true));

  const std::vector<std::string> names =
      column_names(download_main_pictures(answer, item(state_, fetch_)));

  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(picture_folder()), {}), 1);
  EXPECT_TRUE(std::filesystem::exists(picture_folder() + "/" + names[0] + ".tbi"));
  EXPECT_EQ(fetch_.calls(),
            (std::vector<std::string>{"first " + url("/m/1.jpg"), "first " + url("/m/2.jpg")}));
  EXPECT_EQ(log_lines(state_).back(), line("  正在下载 第：2  张 宝贝主图数据... "));
}

TEST_F(PictureStepsScripted, MainPicturesPastTheCapAreLeftOutAndNamedInOneLine) {
  state_.set_pictures_per_offer(2);
  std::vector<std::string> pictures;
  for (int i = 1; i <= 6; ++i) {
    pictures.push_back(url("/m/" + std::to_string(i) + ".jpg"));
    // Every picture has an answer, so only the cap can keep the last four from being asked for.
    fetch_.script(pictures.back(), {jpeg()});
  }
  XmlTree answer;
  ASSERT_TRUE(answer.load(answer_text("", pictures), true));

  const std::vector<std::string> names =
      column_names(download_main_pictures(answer, item(state_, fetch_)));

  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(picture_folder()), {}), 2);
  EXPECT_EQ(fetch_.calls(),
            (std::vector<std::string>{"first " + pictures[0], "first " + pictures[1]}));
  const std::vector<std::string> log = log_lines(state_);
  // Start line, two pictures, one line for those past the cap, closing line. 6 pictures less the
  // cap of 2 leaves 4 skipped; the line names the first three of them, and 等 stands for the
  // fourth.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], line(" 线程：2  第:3/10 个宝贝 主图超过上限 2 张，已略过 4 张：" + pictures[2] +
                         " " + pictures[3] + " " + pictures[4] + " 等"));
  EXPECT_EQ(log[4], line("  下载完毕 第：3/10  个宝贝   宝贝主图数据！"));
}

// What one item's two picture steps give.
struct ItemPictures {
  std::string description;
  size_t main_pictures = 0;
  std::vector<std::string> log;
  std::vector<std::string> calls;
  // One entry per call, true when the call was given a session.
  std::vector<bool> sessions;
};

// Puts one item through both steps, with or without fetching ahead. Each run has its own state and
// script but shares the folder, which makes the links of both runs equal.
class ItemPicturesScripted : public PictureStepsScripted {
protected:
  // The item's description pictures: a arrives, b only on mode 3's further
  // attempt, c (a background) arrives; main pictures: m1 arrives, m2 is empty.
  ItemPictures run_item(bool together) {
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(3);
    ScriptedFetch fetch;
    fetch.script(url("/d/a.jpg"), {jpeg()});
    fetch.script(url("/d/b.png"), {answered(404), png()});
    fetch.script(url("/d/c.png"), {png()});
    fetch.script(url("/m/1.jpg"), {jpeg()});
    fetch.script(url("/m/2.jpg"), {answered(200)});
    XmlTree answer;
    EXPECT_TRUE(
        answer.load(answer_text("<td background=\"" + url("/d/c.png") + "\"><img src=\"" +
                                    url("/d/a.jpg") + "\"><img src=\"" + url("/d/b.png") + "\">",
                                {url("/m/1.jpg"), url("/m/2.jpg")}),
                    true));
    ItemContext context = item(state, fetch);
    TransferSession session;
    PicturePrefetch prefetched;
    // Fetching ahead has to come before both steps, which then take their pictures from
    // prefetched. Without it the context has neither session nor store and each step asks for
    // itself.
    if (together) {
      context.session = &session;
      context.prefetched = &prefetched;
      EXPECT_TRUE(prefetch_item_pictures(answer, context, picture_matcher_, cjk_matcher_));
    }
    ItemPictures result;
    result.description = process_description(answer, context, picture_matcher_, cjk_matcher_);
    result.main_pictures = column_names(download_main_pictures(answer, context)).size();
    // The steps take a picture out of the store when they use it, so anything left was fetched in
    // vain. In a one-at-a-time run the store was never filled and this holds of itself.
    EXPECT_TRUE(prefetched.empty()) << "a picture fetched ahead was never used";
    result.log = log_lines(state);
    result.calls = fetch.calls();
    result.sessions = fetch.sessions();
    // The second run would otherwise start with the first one's description pictures in place. The
    // main pictures stay, as their number is read from the column and not from the folder.
    std::filesystem::remove_all(item_folder());
    return result;
  }
};

TEST_F(ItemPicturesScripted, FetchedTogetherOrOneAtATimeTheItemComesOutTheSame) {
  const ItemPictures one_at_a_time = run_item(false);
  const ItemPictures together = run_item(true);

  const std::string expected_description = "<td background=\"\"" + link(addr("/d/c.png"), "png") +
                                           "\"\"><img src=\"\"" + link(addr("/d/a.jpg"), "jpg") +
                                           "\"\"><img src=\"\"" + link(addr("/d/b.png"), "png") +
                                           "\"\">";
  EXPECT_EQ(one_at_a_time.description, expected_description);
  EXPECT_EQ(together.description, expected_description);
  EXPECT_EQ(one_at_a_time.main_pictures, 1u);
  EXPECT_EQ(together.main_pictures, 1u);
  EXPECT_EQ(together.log, one_at_a_time.log);
  // Six lines from the description step (start, done, two images with the retry of b.png, the
  // background) and five from the main pictures (start, two pictures, one skipped, closing). The
  // retry is at index 4, right after the line of the second image.
  ASSERT_EQ(one_at_a_time.log.size(), 11u);
  EXPECT_EQ(one_at_a_time.log[4], failure_line("正在重新下载", 2, 2));

  // One at a time: each picture when its step needs it, without a session.
  EXPECT_EQ(one_at_a_time.calls,
            (std::vector<std::string>{"first " + url("/d/a.jpg"), "first " + url("/d/b.png"),
                                      "again " + url("/d/b.png"), "first " + url("/d/c.png"),
                                      "first " + url("/m/1.jpg"), "first " + url("/m/2.jpg")}));
  EXPECT_EQ(one_at_a_time.sessions, std::vector<bool>(6, false));
  // Together: every picture of the item at once through the session, then
  // mode 3's further attempt of the one that failed; the steps ask for nothing more.
  EXPECT_EQ(together.calls, (std::vector<std::string>{
                                "together first " + url("/d/a.jpg") + " " + url("/d/b.png") + " " +
                                    url("/d/c.png") + " " + url("/m/1.jpg") + " " + url("/m/2.jpg"),
                                "together again " + url("/d/b.png")}));
  // Two calls in place of six, both through the session. The empty main picture is not in the
  // second call, since the further attempt is for description pictures only.
  EXPECT_EQ(together.sessions, (std::vector<bool>{true, true}));
}

// Both pictures are scripted to succeed, but the flag goes up with the one call that asks for
// them, so the fetch ahead must report false and drop what it got. The steps never run here, so
// the empty log also shows that fetching ahead writes no lines of its own.
TEST_F(ItemPicturesScripted, AStopWhileTheItemsPicturesAreFetchedKeepsNothing) {
  fetch_.script(url("/d/a.jpg"), {jpeg()});
  fetch_.script(url("/m/1.jpg"), {jpeg()});
  fetch_.on_request([this](const std::string&) { cancel_ = true; });
  XmlTree answer;
  ASSERT_TRUE(
      answer.load(answer_text("<img src=\"" + url("/d/a.jpg") + "\">", {url("/m/1.jpg")}), true));
  ItemContext context = item(state_, fetch_);
  TransferSession session;
  PicturePrefetch prefetched;
  context.session = &session;
  context.prefetched = &prefetched;

  EXPECT_FALSE(prefetch_item_pictures(answer, context, picture_matcher_, cjk_matcher_));
  EXPECT_TRUE(prefetched.empty());
  EXPECT_EQ(fetch_.calls(),
            std::vector<std::string>{"together first " + url("/d/a.jpg") + " " + url("/m/1.jpg")});
  // Not even the item's own folder may have been made.
  EXPECT_TRUE(std::filesystem::is_empty(picture_folder()));
  EXPECT_TRUE(state_.log_text().empty());
}

} // namespace
} // namespace kestrani
