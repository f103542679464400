/*
 * Checks first the plain functions that clean the text, name the item's folder and form a request
 * address, then the whole step against a local picture host that records the paths asked of it.
 * run() wraps HTML in an answer, loads it into a tree and passes it to process_description();
 * tests compare the returned text, the saved files, the requests and the log. Settings, title and
 * gate must be set before run(). The picture tests that work through a table build a state and a
 * host per case, because logs and failure counts would otherwise carry over.
 */
#include "generation/description.h"

#include "core/app_state.h"
#include "core/digest.h"
#include "core/file_io.h"
#include "core/text.h"
#include "description_log_lines.h"
#include "generation/worker_context.h"
#include "picture_host.h"
#include "regex/regex_matcher.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace kestrani {
namespace {

using test::FixedClock;
using test::log_lines;
using test::picture_fixture;
using test::PictureHost;
using test::TempDir;
using test::wait_until;

// The answer's details element holds the description HTML with its "&", "<" and
// ">" escaped; its double quotes stand as they are.
std::string answer_with_details(std::string_view html) {
  // The ampersand goes first. Done last, it would turn the "&lt;" just made into "&amp;lt;", and
  // the loaded text would hold an entity where a bracket belongs.
  std::string escaped = replace_all(html, "&", "&amp;");
  escaped = replace_all(escaped, "<", "&lt;");
  escaped = replace_all(escaped, ">", "&gt;");
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>cup</subject><details>" +
         escaped + "</details></toReturn></result></Result></Response></Responses></rsp>";
}

using test::failure_line;
using test::kDoneLine;
using test::kStartLine;
using test::line;
using test::picture_line;

// The rows pin the order of the steps as well as their effect, since a later step works on what an
// earlier one made. Line breaks vanish with no space in their place.
TEST(CleanDescription, DecodesFlattensAndQuotesInOrder) {
  struct Case {
    const char* details;
    const char* expected;
  };
  // The inputs are written as the XML holds them, one escape deeper than the HTML: "&amp;nbsp;" is
  // the HTML's "&nbsp;" and becomes a space.
  const Case cases[] = {
      // An encoded quote ends as four quote characters: step 12 doubles step 1's pair.
      {"a&quot;b", "a\"\"\"\"b"},
      {"a\"b", "a\"\"b"},
      {"1,2,3", "1，2，3"},
      {"&lt;p&gt;x&lt;/p&gt;", "<p>x</p>"},
      {"a&amp;nbsp;b&amp;ldquo;c&amp;rdquo;d&amp;hellip;e&amp;mdash;f", "a b“c”d…e—f"},
      // Only the named entities lose their "&amp;"; others stay as they are.
      {"a&amp;amp;b&amp;copy;", "a&amp;amp;b&amp;copy;"},
      {"one\r\ntwo\nthree", "onetwothree"},
      // A CR without its LF is removed as well: the package row is one line.
      {"one\rtwo\r\r", "onetwo"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clean_description(c.details), c.expected) << c.details;
}

// The characters are dropped, not replaced, so the rest closes up: "Red/Cup. 2:1%\x" becomes
// "RedCup21x". With dots and slashes gone, a title cannot lead out of the picture folder. A title
// made of nothing else gives an empty name.
TEST(ItemFolderName, RemovesPathAndSeparatorCharacters) {
  EXPECT_EQ(item_folder_name("Red/Cup. 2:1%\\x"), "RedCup21x");
  EXPECT_EQ(item_folder_name("../../etc"), "etc");
  EXPECT_EQ(item_folder_name("保温杯 500ml"), "保温杯500ml");
  EXPECT_EQ(item_folder_name("/. %:\\"), "");
}

// The folder name ends up in a file link inside a quoted attribute, so quotes, angle brackets and
// ampersands have to go, and control bytes too. Letters between them stay: the bold tags leave
// their two b's behind, giving "itsbnewb".
TEST(ItemFolderName, LeavesOutWhatBreaksAnAttributeOrAPath) {
  struct Case {
    // A std::string and not a char pointer, because one title holds a zero byte, at which a
    // pointer's text would end.
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      {"6\"保温杯\"", "6保温杯"},
      {"it's <b>new</b>", "itsbnewb"},
      {"a&b?c#d*e|f", "abcdef"},
      {std::string("tab\there\nline\rcr\x7f") + std::string(1, '\0') + "end", "tabherelinecrend"},
      {"杯\x01子", "杯子"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(item_folder_name(c.title), c.expected) << c.title;
}

// Goes through the 256 byte values one by one, so a character newly refused or let through shows
// up here. Bytes from 0x80 up must pass, since they make up the Chinese characters of a UTF-8
// title.
TEST(UnsafeInFolderName, NamesEveryUnsafeByteAndKeepsTheRest) {
  const std::string unsafe = "/\\.% :\"'<>&?#*|";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // The range tests use the int and not c: where char is signed, a byte such as 0xE6 is negative
    // in c and would count as below 0x20.
    const bool expected = byte < 0x20 || byte == 0x7F || unsafe.find(c) != std::string::npos;
    EXPECT_EQ(unsafe_in_folder_name(c), expected) << "byte " << byte;
  }
}

// The count is of whole texts, not bytes: 40 times a three-byte character is 120 bytes. Zero times
// gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// With one byte in front, 39 three-byte characters reach 118 bytes and a fortieth would reach 121,
// so it is dropped whole; with two in front they reach 119. In the same way 118 letters leave two
// bytes, too few for a four-byte character. A cut inside a character would leave a name that is
// not valid UTF-8.
TEST(ItemFolderName, LongNamesAreCutAtACharacterBoundary) {
  struct Case {
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      // 40 three-byte characters fill the 120 bytes exactly.
      {repeated("杯", 40), repeated("杯", 40)},
      {repeated("杯", 85), repeated("杯", 40)},
      // A character that would cross the limit is left out whole.
      {"a" + repeated("杯", 85), "a" + repeated("杯", 39)},
      {"ab" + repeated("杯", 85), "ab" + repeated("杯", 39)},
      {repeated("x", 300), repeated("x", 120)},
      // Removed characters do not count.
      {repeated("x.", 120), repeated("x", 120)},
      // A four-byte character is not split either.
      {repeated("x", 118) + "😀", repeated("x", 118)},
  };
  for (const Case& c : cases) {
    const std::string name = item_folder_name(c.title);
    EXPECT_EQ(name, c.expected) << c.title;
    // Checks against the constant, while the rows above are written for 120 bytes; a changed limit
    // needs new rows.
    EXPECT_LE(name.size(), kMaxItemFolderNameBytes);
  }
}

TEST(DescriptionPictureAddress, RemovesAmpOrEncodesChineseInGbk) {
  struct Case {
    const char* addr;
    const char* expected;
  };
  const Case cases[] = {
      {"img.example/a.jpg", "img.example/a.jpg"},
      {"img.example/a.jpg?x=1&amp;y=2", "img.example/a.jpg?x=1&y=2"},
      {"img.example/a.jpg?x=1&amp;amp;y=2", "img.example/a.jpg?x=1&y=2"},
      // 图 is CD BC and 片 is C6 AC in GBK; every occurrence is encoded.
      {"img.example/图片/图.jpg", "img.example/%CD%BC%C6%AC/%CD%BC.jpg"},
      // With a Chinese character the rest is left as matched, "amp;" included.
      {"img.example/图.jpg?x=1&amp;y=2", "img.example/%CD%BC.jpg?x=1&amp;y=2"},
      // Only the unified ideographs are encoded.
      {"img.example/（1）.jpg", "img.example/（1）.jpg"},
  };
  // One matcher goes through the whole table, so nothing of an earlier match may show in a later
  // row.
  RegexMatcher matcher;
  for (const auto& c : cases)
    EXPECT_EQ(description_picture_address(c.addr, matcher), c.expected) << c.addr;
}

// The host answers by path, and a path not added to it, such as /pic/missing.jpg, plays the
// picture that is not there. Downloading is on and failure mode 1 keeps a failed address unless a
// test changes that before run().
class DescriptionPicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The picture folder is there by the time the step works; the item's own folder inside it is
    // left for the step to make.
    std::filesystem::create_directory(picture_folder());
    state_.set_download_desc_pictures(true);
    state_.set_desc_picture_failure_mode(1);
    host_.add("/pic/a.jpg", {.body = picture_fixture("jfif_header.jpg")});
    host_.add("/pic/b.png", {.body = picture_fixture("one_pixel.png")});
    host_.add("/pic/page.jpg", {.body = picture_fixture("error_page.html")});
    host_.add("/pic/flaky.jpg", {.body = picture_fixture("jfif_header.jpg"), .failures_first = 1});
    host_.add("/pic/twice.jpg", {.body = picture_fixture("jfif_header.jpg"), .failures_first = 2});
    host_.add("/pic/stall.jpg", {.body = picture_fixture("jfif_header.jpg"), .stall = true});
    // Paths are added as they arrive in a request: here with a plain "&", below with the GBK
    // escapes of a Chinese name. A request in another form would not find its picture.
    host_.add("/pic/q.jpg?a=1&b=2", {.body = picture_fixture("jfif_header.jpg")});
    host_.add("/pic/%CD%BC%C6%AC.png", {.body = picture_fixture("one_pixel.png")});
    // It lies on the same host as the others, so the path alone makes this address pass the
    // space-only setting.
    host_.add("/taobao/a.jpg", {.body = picture_fixture("jfif_header.jpg")});
  }

  std::string picture_folder() const { return dir_.file("shop"); }
  std::string item_folder() const { return picture_folder() + "/" + item_folder_name(title_); }

  // Worker 2 on item 3 of 10, as the expected log lines have it. It is built anew for each run(),
  // so title_ and gate_ have to be set before that call.
  ItemContext item() {
    return ItemContext{state_,   clock_,           2, 3,        10,   title_,
                       "620001", picture_folder(), 5, &cancel_, gate_};
  }

  std::string run(std::string_view html) {
    XmlTree answer;
    // A failed load is recorded but does not end the test: run() returns a value, and the ASSERT
    // macros need a void function.
    EXPECT_TRUE(answer.load(answer_with_details(html), true));
    return process_description(answer, item(), picture_matcher_, cjk_matcher_);
  }

  // The local link that replaces an address, with the type of its bytes.
  std::string link(const std::string& addr, const std::string& type) const {
    return "file://" + item_folder() + "/" + md5_hex16(addr) + "." + type;
  }

  Bytes saved(const std::string& addr, const std::string& type) const {
    Bytes bytes;
    // Without a file this records a failure and returns empty bytes, so the caller's comparison
    // fails as well.
    EXPECT_TRUE(read_file(item_folder() + "/" + md5_hex16(addr) + "." + type, bytes))
        << "no file for " << addr;
    return bytes;
  }

  TempDir dir_;
  AppState state_;
  FixedClock clock_;
  PictureHost host_;
  // Atomic because one test sets it from a second thread while a download is under way.
  std::atomic<bool> cancel_{false};
  // Empty unless a test sets it, and the step then goes on without asking.
  std::function<bool()> gate_;
  // Holds characters that the folder name drops, so the path checks pass through that rule too.
  std::string title_ = "Red/Cup. 2:1%\\x";
  RegexMatcher picture_matcher_;
  RegexMatcher cjk_matcher_;
};

// Cleaning does not depend on the setting: the comma turns full-width, the entities turn into
// characters, the line break goes and quotes are doubled, while both addresses stay. The log has
// the two framing lines and no picture line.
TEST_F(DescriptionPicturesTest, OffFetchesNothingAndMakesNoFolderButCleansTheText) {
  state_.set_download_desc_pictures(false);
  const std::string html = "<p class=\"x\">A,B&nbsp;&ldquo;</p>\r\n<img src=\"" +
                           host_.url("/pic/a.jpg") + "\"><td background=\"" +
                           host_.url("/pic/b.png") + "\">";

  const std::string description = run(html);

  EXPECT_EQ(description, "<p class=\"\"x\"\">A，B “</p><img src=\"\"" + host_.url("/pic/a.jpg") +
                             "\"\"><td background=\"\"" + host_.url("/pic/b.png") + "\"\">");
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_FALSE(std::filesystem::exists(item_folder()));
  EXPECT_EQ(log_lines(state_), (std::vector<std::string>{kStartLine, kDoneLine}));
}

// An address in plain text is no picture; it has to stand in an img tag or a background attribute.
// The folder is not made ahead of a match, so items without pictures leave no empty folders.
TEST_F(DescriptionPicturesTest, NoMatchMakesNoFolder) {
  const std::string description = run("<p>no pictures, http://elsewhere.example/x.jpg</p>");

  EXPECT_EQ(description, "<p>no pictures， http://elsewhere.example/x.jpg</p>");
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_FALSE(std::filesystem::exists(item_folder()));
  EXPECT_EQ(log_lines(state_).size(), 2u);
}

// One request serves both places: the address is replaced across the whole text, so the link's
// href gets the same local file as the image.
TEST_F(DescriptionPicturesTest, ImgTagIsFetchedOnceLinkedAndNamedByItsAddress) {
  const std::string addr = host_.address("/pic/a.jpg");
  // The same address in upper-case letters elsewhere is linked too.
  const std::string html = "<div><img src=\"" + host_.url("/pic/a.jpg") +
                           "\" alt=\"a\"><a href=\"HTTP://" + addr + "\">big</a></div>";

  const std::string description = run(html);

  // The literal pins the folder's name; link() and saved() build on the same helper and would not
  // notice a changed rule.
  EXPECT_EQ(item_folder(), picture_folder() + "/RedCup21x");
  EXPECT_EQ(description, "<div><img src=\"\"" + link(addr, "jpg") +
                             "\"\" alt=\"\"a\"\"><a href=\"\"" + link(addr, "jpg") +
                             "\"\">big</a></div>");
  EXPECT_EQ(saved(addr, "jpg"), picture_fixture("jfif_header.jpg"));
  EXPECT_EQ(host_.seen(), std::vector<std::string>{"/pic/a.jpg"});
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 1)}));
}

// The background comes first in the HTML but is fetched second, because the img pass goes over the
// whole text before the background pass starts. Each pass numbers its own pictures, so both lines
// read 1/1. The upper-case tag shows that the match ignores case.
TEST_F(DescriptionPicturesTest, BackgroundAttributeIsTakenInTheSecondPass) {
  const std::string img = host_.address("/pic/a.jpg");
  const std::string background = host_.address("/pic/b.png");
  const std::string html = "<table background=\"" + host_.url("/pic/b.png") +
                           "\"><tr><td><IMG src=\"" + host_.url("/pic/a.jpg") +
                           "\"></td></tr></table>";

  const std::string description = run(html);

  EXPECT_EQ(description, "<table background=\"\"" + link(background, "png") +
                             "\"\"><tr><td><IMG src=\"\"" + link(img, "jpg") +
                             "\"\"></td></tr></table>");
  EXPECT_EQ(saved(background, "png"), picture_fixture("one_pixel.png"));
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/pic/a.jpg", "/pic/b.png"}));
  EXPECT_EQ(log_lines(state_), (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 1),
                                                         picture_line(1, 1)}));
}

// Both runs send the same request but save under different names, because the name comes from the
// address before it is decoded.
TEST_F(DescriptionPicturesTest, AmpersandAddressIsFetchedWithAPlainAmpersand) {
  // A raw "&" in the HTML and an encoded "&amp;" both reach the host as "&".
  for (const std::string query : {"a=1&b=2", "a=1&amp;b=2"}) {
    const std::string html = "<img src=\"" + host_.url("/pic/q.jpg?" + query) + "\">";
    const std::string description = run(html);
    // One level of escaping is still on when the address is matched: "a=1&b=2" stands there as
    // "a=1&amp;b=2", and "a=1&amp;b=2" as "a=1&amp;amp;b=2". The digest is taken over that form.
    const std::string addr = host_.address("/pic/q.jpg?" + replace_all(query, "&", "&amp;"));
    EXPECT_EQ(description, "<img src=\"\"" + link(addr, "jpg") + "\"\">") << query;
    EXPECT_EQ(saved(addr, "jpg"), picture_fixture("jfif_header.jpg"));
  }
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/pic/q.jpg?a=1&b=2", "/pic/q.jpg?a=1&b=2"}));
}

// Link and file name come from the Chinese characters as written, while the request carries their
// GBK bytes. The single entry in seen() shows that no other encoding is tried first.
TEST_F(DescriptionPicturesTest, ChinesePathIsFetchedOncePercentEncodedInGbk) {
  const std::string addr = host_.address("/pic/图片.png");

  const std::string description = run("<img src=\"http://" + addr + "\">");

  EXPECT_EQ(host_.seen(), std::vector<std::string>{"/pic/%CD%BC%C6%AC.png"});
  EXPECT_EQ(description, "<img src=\"\"" + link(addr, "png") + "\"\">");
  EXPECT_EQ(saved(addr, "png"), picture_fixture("one_pixel.png"));
}

// Status 200 makes this a success whatever the body is, so no failure mode applies and nothing is
// asked again. The ending comes from the bytes and not from the address, which is why the file
// does not simply end in ".jpg".
TEST_F(DescriptionPicturesTest, PageAnsweredWithStatus200IsSavedUnderTheTypeOfItsBytes) {
  const std::string addr = host_.address("/pic/page.jpg");

  const std::string description = run("<img src=\"http://" + addr + "\">");

  EXPECT_EQ(description, "<img src=\"\"" + link(addr, "3C21444F43.JPG") + "\"\">");
  EXPECT_EQ(saved(addr, "3C21444F43.JPG"), picture_fixture("error_page.html"));
  EXPECT_EQ(host_.requests("/pic/page.jpg"), 1);
}

// Modes 0 and 1 keep the address, mode 2 removes it, mode 3 asks once more and removes it if that
// fails too. The extra request comes on top of the repeats for server errors: /pic/down.jpg costs
// 3 requests in modes 1 and 2, and 3 + 1 = 4 in mode 3. A failed retry adds a final log line in
// the background pass but not in the img pass.
TEST_F(DescriptionPicturesTest, FailureModes) {
  struct Case {
    const char* name;
    int mode;
    const char* target;
    bool background;       // in a background attribute (pass B) instead of an img tag (pass A)
    // linked and removed exclude each other; with both false the address stays as it was.
    bool linked;           // the address became a local link
    bool removed;          // the address left the description
    // Includes the repeats that the download makes by itself. Those leave no line in the log, so
    // busy has 2 requests and no codes.
    int requests;          // requests for the picture
    const char* log_lines; // the lines after the picture line: r retry, d deleted, f final failure
  };
  // flaky and twice answer 404 first (a final answer, not asked again by
  // itself), busy answers 503 once and down always: server errors are asked
  // again up to two more times before the failure mode applies.
  const Case cases[] = {
      {"keep", 1, "/pic/missing.jpg", false, false, false, 1, ""},
      {"unknown mode keeps", 0, "/pic/missing.jpg", false, false, false, 1, ""},
      {"delete", 2, "/pic/missing.jpg", false, false, true, 1, "d"},
      {"delete in pass B", 2, "/pic/missing.jpg", true, false, true, 1, "d"},
      {"retry succeeds", 3, "/pic/flaky.jpg", false, true, false, 2, "r"},
      {"retry succeeds in pass B", 3, "/pic/flaky.jpg", true, true, false, 2, "r"},
      {"retry fails in pass A", 3, "/pic/twice.jpg", false, false, true, 2, "r"},
      {"retry fails in pass B", 3, "/pic/twice.jpg", true, false, true, 2, "rf"},
      {"server error asked again, keep", 1, "/pic/busy.jpg", false, true, false, 2, ""},
      {"server error asked again, delete", 2, "/pic/busy.jpg", true, true, false, 2, ""},
      {"server error three times, keep", 1, "/pic/down.jpg", false, false, false, 3, ""},
      {"server error three times, delete", 2, "/pic/down.jpg", false, false, true, 3, "d"},
      {"server error, then one more by mode 3", 3, "/pic/down.jpg", true, false, true, 4, "rf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(c.mode);
    // Each case has its own host, since failures_first counts over the life of a host and a used
    // one would already be past its failures.
    PictureHost host;
    host.add(
        "/pic/flaky.jpg",
        {.body = picture_fixture("jfif_header.jpg"), .failures_first = 1, .failure_status = 404});
    host.add(
        "/pic/twice.jpg",
        {.body = picture_fixture("jfif_header.jpg"), .failures_first = 2, .failure_status = 404});
    host.add("/pic/busy.jpg", {.body = picture_fixture("jfif_header.jpg"), .failures_first = 1});
    // 99 failures are more than a case here asks for, so this picture does not recover.
    host.add("/pic/down.jpg", {.body = picture_fixture("jfif_header.jpg"), .failures_first = 99});
    const std::string addr = host.address(c.target);
    const std::string html = c.background ? "<td background=\"http://" + addr + "\">"
                                          : "<img src=\"http://" + addr + "\">";
    XmlTree answer;
    ASSERT_TRUE(answer.load(answer_with_details(html), true));
    // item() is tied to state_, so the context is put together here around the case's own state.
    ItemContext context{state,    clock_,           2, 3,        10, title_,
                        "620001", picture_folder(), 5, &cancel_, {}};

    const std::string description =
        process_description(answer, context, picture_matcher_, cjk_matcher_);

    // The address alone changes: the tag and its doubled quotes stay, even around an emptied
    // value.
    const std::string value = c.linked ? link(addr, "jpg") : c.removed ? "" : "http://" + addr;
    EXPECT_EQ(description,
              (c.background ? "<td background=\"\"" : "<img src=\"\"") + value + "\"\">");
    EXPECT_EQ(host.requests(c.target), c.requests);
    // Equal totals show that no path besides the target was asked for.
    EXPECT_EQ(host.seen().size(), static_cast<size_t>(c.requests));
    // A file is there exactly when the text links to it, so a failed download must leave none
    // behind.
    EXPECT_EQ(std::filesystem::exists(item_folder() + "/" + md5_hex16(addr) + ".jpg"), c.linked);
    std::vector<std::string> expected{kStartLine, kDoneLine, picture_line(1, 1)};
    // One character stands for one expected line, read up to the string's end: "rf" adds the retry
    // line and then the final one, and an empty string adds nothing.
    for (const char* code = c.log_lines; *code; ++code)
      expected.push_back(*code == 'r'   ? failure_line("正在重新下载", 1, 1)
                         : *code == 'd' ? failure_line("已经删除", 1, 1)
                                        : failure_line("重新下载失败===已经删除图片", 1, 1));
    EXPECT_EQ(log_lines(state), expected);
    // The title, and with it the folder, is the same in each case; removing the folder makes the
    // next case start without it.
    std::filesystem::remove_all(item_folder());
  }
}

// Three outcomes in one text: fetched and linked, skipped with its address kept, failed and
// emptied. Under mode 2 a skipped picture treated as a failure would lose its address. Skipped
// pictures still count, so the failed one is number 3 of 3.
TEST_F(DescriptionPicturesTest, TaobaoSpaceOnlySkipsOthersAndAFailedPictureGetsTheFailureMode) {
  state_.set_taobao_space_only(true);
  state_.set_desc_picture_failure_mode(2);
  const std::string good = host_.address("/taobao/a.jpg");
  const std::string other = host_.address("/pic/a.jpg");
  const std::string failed = host_.address("/taobao/missing.jpg");
  const std::string html = "<img src=\"http://" + good + "\"><img src=\"http://" + other +
                           "\"><img src=\"http://" + failed + "\">";

  const std::string description = run(html);

  // The failed picture gets no empty file and no link: mode 2 removes its address.
  EXPECT_EQ(description, "<img src=\"\"" + link(good, "jpg") + "\"\"><img src=\"\"http://" + other +
                             "\"\"><img src=\"\"\"\">");
  EXPECT_EQ(saved(good, "jpg"), picture_fixture("jfif_header.jpg"));
  // Counts the folder's entries up to the end iterator: one file, for the one picture that
  // arrived.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(item_folder()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/taobao/a.jpg", "/taobao/missing.jpg"}));
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 3),
                                      picture_line(2, 3) + "  非淘宝空间图片 已跳过",
                                      picture_line(3, 3), failure_line("已经删除", 3, 3)}));
}

// The download works but the writing does not, and the failure mode treats that like a missing
// picture: mode 1 keeps the address, mode 2 removes it, mode 3 downloads a second time, fails to
// write again and removes it.
TEST_F(DescriptionPicturesTest, AFileThatCannotBeWrittenCountsAsAFailedDownload) {
  struct Case {
    int mode;
    bool removed;
    int requests;
  };
  const Case cases[] = {{1, false, 1}, {2, true, 1}, {3, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(c.mode);
    // A plain file where the item's folder belongs: nothing can be written into it.
    ASSERT_TRUE(write_file_atomically(item_folder(), "in the way"));
    PictureHost host;
    host.add("/pic/a.jpg", {.body = picture_fixture("jfif_header.jpg")});
    const std::string addr = host.address("/pic/a.jpg");
    XmlTree answer;
    ASSERT_TRUE(answer.load(answer_with_details("<img src=\"http://" + addr + "\">"), true));
    ItemContext context{state,    clock_,           2, 3,        10, title_,
                        "620001", picture_folder(), 5, &cancel_, {}};

    const std::string description =
        process_description(answer, context, picture_matcher_, cjk_matcher_);

    // Never a link to a file that is not there.
    EXPECT_EQ(description,
              "<img src=\"\"" + std::string(c.removed ? "" : "http://" + addr) + "\"\">");
    EXPECT_EQ(host.requests("/pic/a.jpg"), c.requests);
    const std::vector<std::string> lines = log_lines(state);
    // Each download logs its own write failure, so mode 3 gives two such lines. The match is on
    // part of the line, which leaves the text after the folder open.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [this](const std::string& line) {
                              return contains(line, "描述图片 文件写失败：" + item_folder());
                            }),
              c.requests);
    // Takes away the plain file, so the path is free again for the next case.
    std::filesystem::remove(item_folder());
  }
}

// Folder, link and file have to agree on the shortened name, or the link would lead nowhere. 40
// characters of 3 bytes each make up the 120 bytes allowed.
TEST_F(DescriptionPicturesTest, ALongTitleGetsAShortenedFolderThatHoldsTheLinkedPictures) {
  // 100 Chinese characters: 300 bytes, more than a file name may hold.
  title_ = repeated("长", 100);
  const std::string addr = host_.address("/pic/a.jpg");

  const std::string description = run("<img src=\"http://" + addr + "\">");

  EXPECT_EQ(item_folder(), picture_folder() + "/" + repeated("长", 40));
  EXPECT_EQ(description, "<img src=\"\"" + link(addr, "jpg") + "\"\">");
  EXPECT_EQ(saved(addr, "jpg"), picture_fixture("jfif_header.jpg"));
}

// The stopper waits until the host has the first request, so the stop meets a download under way
// and not the start of the step. Both addresses must stay, and the second picture must not be
// asked for.
TEST_F(DescriptionPicturesTest, StopDuringADownloadEndsPromptlyWithoutTouchingTheRest) {
  const std::string stalled = host_.address("/pic/stall.jpg");
  const std::string next = host_.address("/pic/a.jpg");
  const std::string html = "<img src=\"http://" + stalled + "\"><img src=\"http://" + next + "\">";
  std::thread stopper([this] {
    wait_until([this] { return host_.requests("/pic/stall.jpg") == 1; });
    cancel_ = true;
  });

  // Runs on another thread so that the test can put a limit of 20 seconds on the wait.
  auto result = std::async(std::launch::async, [&] { return run(html); });
  // The host holds the picture for as long as it lives: only the abort hook ends the wait.
  const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Joined before the ASSERT, which may leave the function: destroying a thread that is still
  // joinable ends the program.
  stopper.join();
  ASSERT_TRUE(ended);

  EXPECT_EQ(result.get(),
            "<img src=\"\"http://" + stalled + "\"\"><img src=\"\"http://" + next + "\"\">");
  EXPECT_EQ(host_.seen(), std::vector<std::string>{"/pic/stall.jpg"});
  // The folder was made before the download ended, but the broken-off picture leaves nothing in
  // it, not even a partial file.
  EXPECT_TRUE(std::filesystem::is_empty(item_folder()));
}

// The gate answers false, which means stop. Mode 2 is set so that a stop taken for a failure would
// show, as the address would be gone. The picture's log line is written all the same, though no
// request follows.
TEST_F(DescriptionPicturesTest, StoppedAtThePauseGateFetchesNothing) {
  int gate_calls = 0;
  gate_ = [&gate_calls] {
    ++gate_calls;
    return false;
  };
  state_.set_desc_picture_failure_mode(2);

  const std::string description = run("<img src=\"" + host_.url("/pic/a.jpg") + "\">");

  // Asked once for the one picture; after a false answer the step does not ask again.
  EXPECT_EQ(gate_calls, 1);
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_EQ(description, "<img src=\"\"" + host_.url("/pic/a.jpg") + "\"\">");
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 1)}));
}

} // namespace
} // namespace kestrani
