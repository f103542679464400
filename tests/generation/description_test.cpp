#include "generation/description.h"

#include "core/app_state.h"
#include "core/digest.h"
#include "core/file_io.h"
#include "core/text.h"
#include "fixed_clock.h"
#include "generation/generation_runner.h"
#include "generation/offer_fields.h"
#include "generation/offer_request.h"
#include "generation/picture_type.h"
#include "generation/worker_context.h"
#include "regex/regex_matcher.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "web/web_fetch.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace kestrani {
namespace {

using test::FixedClock;
using test::TempDir;
using test::wait_until;

constexpr const char* kTime = test::kFixedTimeText;

Bytes fixture(const std::string& name) {
  Bytes bytes;
  EXPECT_TRUE(read_file(test::fixture_path("pictures/" + name), bytes)) << name;
  return bytes;
}

// A picture host on 127.0.0.1. It answers each raw request target from its
// table (404 for anything else) and remembers every target it was asked for.
class PictureHost {
public:
  struct Answer {
    int status = 200;
    Bytes body;
    int failures_first = 0; // answered 503 this many times before the real answer
    bool stall = false;     // holds the request open until the host goes
  };

  PictureHost() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      serve(request, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    wait_until([this] { return server_.is_running(); });
  }

  ~PictureHost() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_changed_.notify_all();
    server_.stop();
    thread_.join();
  }

  void add(const std::string& target, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[target] = std::move(answer);
  }

  // The address as a description holds it after "http://".
  std::string address(const std::string& target) const {
    return "127.0.0.1:" + std::to_string(port_) + target;
  }

  int requests(const std::string& target) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& seen : seen_)
      count += seen == target ? 1 : 0;
    return count;
  }

  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

private:
  void serve(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    seen_.push_back(request.target);
    auto found = answers_.find(request.target);
    if (found == answers_.end()) {
      response.status = 404;
      return;
    }
    Answer& answer = found->second;
    if (answer.stall)
      released_changed_.wait(lock, [this] { return released_; });
    if (answer.failures_first > 0) {
      --answer.failures_first;
      response.status = 503;
      return;
    }
    response.status = answer.status;
    response.set_content(answer.body, "application/octet-stream");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> seen_;
};

// The answer's details element holds the description HTML with its "&", "<" and
// ">" escaped; its double quotes stand as they are.
std::string answer_with_details(std::string_view html) {
  std::string escaped = replace_all(html, "&", "&amp;");
  escaped = replace_all(escaped, "<", "&lt;");
  escaped = replace_all(escaped, ">", "&gt;");
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn><subject>cup</subject><details>" +
         escaped + "</details></toReturn></result></Result></Response></Responses></rsp>";
}

std::vector<std::string> log_lines(const AppState& state) {
  std::vector<std::string> lines;
  const std::string log = state.log_text();
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(log.substr(start, end - start));
  EXPECT_EQ(start, log.size()) << "the log ends inside a line";
  return lines;
}

std::string line(const std::string& message) {
  return kTime + message;
}

const std::string kStartLine = line("线程：2  开始获取 第：3/10  个宝贝   描述信息！");
const std::string kDoneLine = line("线程：2  成功获取 第：3/10  个宝贝   描述信息！");

std::string picture_line(int i, int count) {
  return line(" 线程：2  正在下载第:3/10 个宝贝 描述图片 " + std::to_string(i) + "/" +
              std::to_string(count));
}

std::string failure_line(const std::string& what, int i, int count) {
  return line(" 线程：2  第:3/10 个宝贝 描述图片 字节集为0 " + what + " " + std::to_string(i) +
              "/" + std::to_string(count));
}

TEST(CleanDescription, DecodesFlattensAndQuotesInOrder) {
  struct Case {
    const char* details;
    const char* expected;
  };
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

TEST(ItemFolderName, RemovesPathAndSeparatorCharacters) {
  EXPECT_EQ(item_folder_name("Red/Cup. 2:1%\\x"), "RedCup21x");
  EXPECT_EQ(item_folder_name("../../etc"), "etc");
  EXPECT_EQ(item_folder_name("保温杯 500ml"), "保温杯500ml");
  EXPECT_EQ(item_folder_name("/. %:\\"), "");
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
  RegexMatcher matcher;
  for (const auto& c : cases)
    EXPECT_EQ(description_picture_address(c.addr, matcher), c.expected) << c.addr;
}

class DescriptionPicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(picture_folder());
    state_.set_download_desc_pictures(true);
    state_.set_desc_picture_failure_mode(1);
    host_.add("/pic/a.jpg", {.body = fixture("jfif_header.jpg")});
    host_.add("/pic/b.png", {.body = fixture("one_pixel.png")});
    host_.add("/pic/page.jpg", {.body = fixture("error_page.html")});
    host_.add("/pic/flaky.jpg", {.body = fixture("jfif_header.jpg"), .failures_first = 1});
    host_.add("/pic/twice.jpg", {.body = fixture("jfif_header.jpg"), .failures_first = 2});
    host_.add("/pic/stall.jpg", {.body = fixture("jfif_header.jpg"), .stall = true});
    host_.add("/pic/q.jpg?a=1&b=2", {.body = fixture("jfif_header.jpg")});
    host_.add("/pic/%CD%BC%C6%AC.png", {.body = fixture("one_pixel.png")});
    host_.add("/taobao/a.jpg", {.body = fixture("jfif_header.jpg")});
  }

  std::string picture_folder() const { return dir_.file("shop"); }
  std::string item_folder() const { return picture_folder() + "/" + item_folder_name(title_); }

  ItemContext item() {
    return ItemContext{state_,   clock_,           2, 3,        10,   title_,
                       "620001", picture_folder(), 5, &cancel_, gate_};
  }

  std::string run(std::string_view html) {
    XmlTree answer;
    EXPECT_TRUE(answer.load(answer_with_details(html), true));
    return process_description(answer, item(), picture_matcher_, cjk_matcher_);
  }

  // "http://" + the host's address of a target, as the description holds it.
  std::string url(const std::string& target) const { return "http://" + host_.address(target); }

  // The local link that replaces an address, with the type of its bytes.
  std::string link(const std::string& addr, const std::string& type) const {
    return "file://" + item_folder() + "/" + md5_hex16(addr) + "." + type;
  }

  Bytes saved(const std::string& addr, const std::string& type) const {
    Bytes bytes;
    EXPECT_TRUE(read_file(item_folder() + "/" + md5_hex16(addr) + "." + type, bytes))
        << "no file for " << addr;
    return bytes;
  }

  TempDir dir_;
  AppState state_;
  FixedClock clock_;
  PictureHost host_;
  std::atomic<bool> cancel_{false};
  std::function<bool()> gate_;
  std::string title_ = "Red/Cup. 2:1%\\x";
  RegexMatcher picture_matcher_;
  RegexMatcher cjk_matcher_;
};

TEST_F(DescriptionPicturesTest, OffFetchesNothingAndMakesNoFolderButCleansTheText) {
  state_.set_download_desc_pictures(false);
  const std::string html = "<p class=\"x\">A,B&nbsp;&ldquo;</p>\r\n<img src=\"" +
                           url("/pic/a.jpg") + "\"><td background=\"" + url("/pic/b.png") + "\">";

  const std::string description = run(html);

  EXPECT_EQ(description, "<p class=\"\"x\"\">A，B “</p><img src=\"\"" + url("/pic/a.jpg") +
                             "\"\"><td background=\"\"" + url("/pic/b.png") + "\"\">");
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_FALSE(std::filesystem::exists(item_folder()));
  EXPECT_EQ(log_lines(state_), (std::vector<std::string>{kStartLine, kDoneLine}));
}

TEST_F(DescriptionPicturesTest, NoMatchMakesNoFolder) {
  const std::string description = run("<p>no pictures, http://elsewhere.example/x.jpg</p>");

  EXPECT_EQ(description, "<p>no pictures， http://elsewhere.example/x.jpg</p>");
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_FALSE(std::filesystem::exists(item_folder()));
  EXPECT_EQ(log_lines(state_).size(), 2u);
}

TEST_F(DescriptionPicturesTest, ImgTagIsFetchedOnceLinkedAndNamedByItsAddress) {
  const std::string addr = host_.address("/pic/a.jpg");
  // The same address in upper-case letters elsewhere is linked too.
  const std::string html = "<div><img src=\"" + url("/pic/a.jpg") +
                           "\" alt=\"a\"><a href=\"HTTP://" + addr + "\">big</a></div>";

  const std::string description = run(html);

  EXPECT_EQ(item_folder(), picture_folder() + "/RedCup21x");
  EXPECT_EQ(description, "<div><img src=\"\"" + link(addr, "jpg") +
                             "\"\" alt=\"\"a\"\"><a href=\"\"" + link(addr, "jpg") +
                             "\"\">big</a></div>");
  EXPECT_EQ(saved(addr, "jpg"), fixture("jfif_header.jpg"));
  EXPECT_EQ(host_.seen(), std::vector<std::string>{"/pic/a.jpg"});
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 1)}));
}

TEST_F(DescriptionPicturesTest, BackgroundAttributeIsTakenInTheSecondPass) {
  const std::string img = host_.address("/pic/a.jpg");
  const std::string background = host_.address("/pic/b.png");
  const std::string html = "<table background=\"" + url("/pic/b.png") + "\"><tr><td><IMG src=\"" +
                           url("/pic/a.jpg") + "\"></td></tr></table>";

  const std::string description = run(html);

  EXPECT_EQ(description, "<table background=\"\"" + link(background, "png") +
                             "\"\"><tr><td><IMG src=\"\"" + link(img, "jpg") +
                             "\"\"></td></tr></table>");
  EXPECT_EQ(saved(background, "png"), fixture("one_pixel.png"));
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/pic/a.jpg", "/pic/b.png"}));
  EXPECT_EQ(log_lines(state_), (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 1),
                                                         picture_line(1, 1)}));
}

TEST_F(DescriptionPicturesTest, AmpersandAddressIsFetchedWithAPlainAmpersand) {
  // A raw "&" in the HTML and an encoded "&amp;" both reach the host as "&".
  for (const std::string query : {"a=1&b=2", "a=1&amp;b=2"}) {
    const std::string html = "<img src=\"" + url("/pic/q.jpg?" + query) + "\">";
    const std::string description = run(html);
    const std::string addr = host_.address("/pic/q.jpg?" + replace_all(query, "&", "&amp;"));
    EXPECT_EQ(description, "<img src=\"\"" + link(addr, "jpg") + "\"\">") << query;
    EXPECT_EQ(saved(addr, "jpg"), fixture("jfif_header.jpg"));
  }
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/pic/q.jpg?a=1&b=2", "/pic/q.jpg?a=1&b=2"}));
}

TEST_F(DescriptionPicturesTest, ChinesePathIsFetchedOncePercentEncodedInGbk) {
  const std::string addr = host_.address("/pic/图片.png");

  const std::string description = run("<img src=\"http://" + addr + "\">");

  EXPECT_EQ(host_.seen(), std::vector<std::string>{"/pic/%CD%BC%C6%AC.png"});
  EXPECT_EQ(description, "<img src=\"\"" + link(addr, "png") + "\"\">");
  EXPECT_EQ(saved(addr, "png"), fixture("one_pixel.png"));
}

TEST_F(DescriptionPicturesTest, PageAnsweredWithStatus200IsSavedUnderTheTypeOfItsBytes) {
  const std::string addr = host_.address("/pic/page.jpg");

  const std::string description = run("<img src=\"http://" + addr + "\">");

  EXPECT_EQ(description, "<img src=\"\"" + link(addr, "3C21444F43.JPG") + "\"\">");
  EXPECT_EQ(saved(addr, "3C21444F43.JPG"), fixture("error_page.html"));
  EXPECT_EQ(host_.requests("/pic/page.jpg"), 1);
}

TEST_F(DescriptionPicturesTest, FailureModes) {
  struct Case {
    const char* name;
    int mode;
    const char* target;
    bool background;       // in a background attribute (pass B) instead of an img tag (pass A)
    bool linked;           // the address became a local link
    bool removed;          // the address left the description
    int requests;          // requests for the picture
    const char* log_lines; // the lines after the picture line: r retry, d deleted, f final failure
  };
  const Case cases[] = {
      {"keep", 1, "/pic/missing.jpg", false, false, false, 1, ""},
      {"unknown mode keeps", 0, "/pic/missing.jpg", false, false, false, 1, ""},
      {"delete", 2, "/pic/missing.jpg", false, false, true, 1, "d"},
      {"delete in pass B", 2, "/pic/missing.jpg", true, false, true, 1, "d"},
      {"retry succeeds", 3, "/pic/flaky.jpg", false, true, false, 2, "r"},
      {"retry succeeds in pass B", 3, "/pic/flaky.jpg", true, true, false, 2, "r"},
      {"retry fails in pass A", 3, "/pic/twice.jpg", false, false, true, 2, "r"},
      {"retry fails in pass B", 3, "/pic/twice.jpg", true, false, true, 2, "rf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(c.mode);
    PictureHost host;
    host.add("/pic/flaky.jpg", {.body = fixture("jfif_header.jpg"), .failures_first = 1});
    host.add("/pic/twice.jpg", {.body = fixture("jfif_header.jpg"), .failures_first = 2});
    const std::string addr = host.address(c.target);
    const std::string html = c.background ? "<td background=\"http://" + addr + "\">"
                                          : "<img src=\"http://" + addr + "\">";
    XmlTree answer;
    ASSERT_TRUE(answer.load(answer_with_details(html), true));
    ItemContext context{state,    clock_,           2, 3,        10, title_,
                        "620001", picture_folder(), 5, &cancel_, {}};

    const std::string description =
        process_description(answer, context, picture_matcher_, cjk_matcher_);

    const std::string value = c.linked ? link(addr, "jpg") : c.removed ? "" : "http://" + addr;
    EXPECT_EQ(description,
              (c.background ? "<td background=\"\"" : "<img src=\"\"") + value + "\"\">");
    EXPECT_EQ(host.requests(c.target), c.requests);
    EXPECT_EQ(host.seen().size(), static_cast<size_t>(c.requests));
    EXPECT_EQ(std::filesystem::exists(item_folder() + "/" + md5_hex16(addr) + ".jpg"), c.linked);
    std::vector<std::string> expected{kStartLine, kDoneLine, picture_line(1, 1)};
    for (const char* code = c.log_lines; *code; ++code)
      expected.push_back(*code == 'r'   ? failure_line("正在重新下载", 1, 1)
                         : *code == 'd' ? failure_line("已经删除", 1, 1)
                                        : failure_line("重新下载失败===已经删除图片", 1, 1));
    EXPECT_EQ(log_lines(state), expected);
    std::filesystem::remove_all(item_folder());
  }
}

TEST_F(DescriptionPicturesTest, TaobaoSpaceOnlySkipsOthersAndLinksEvenAFailedPicture) {
  state_.set_taobao_space_only(true);
  state_.set_desc_picture_failure_mode(2); // not used in this branch
  const std::string good = host_.address("/taobao/a.jpg");
  const std::string other = host_.address("/pic/a.jpg");
  const std::string failed = host_.address("/taobao/missing.jpg");
  const std::string html = "<img src=\"http://" + good + "\"><img src=\"http://" + other +
                           "\"><img src=\"http://" + failed + "\">";

  const std::string description = run(html);

  // Empty data is of the type ".JPG", so the failed picture's name has two dots.
  EXPECT_EQ(description, "<img src=\"\"" + link(good, "jpg") + "\"\"><img src=\"\"http://" + other +
                             "\"\"><img src=\"\"" + link(failed, ".JPG") + "\"\">");
  EXPECT_EQ(saved(good, "jpg"), fixture("jfif_header.jpg"));
  EXPECT_EQ(saved(failed, ".JPG"), "");
  EXPECT_EQ(host_.seen(), (std::vector<std::string>{"/taobao/a.jpg", "/taobao/missing.jpg"}));
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 3),
                                      picture_line(2, 3) + "  非淘宝空间图片 已跳过",
                                      picture_line(3, 3)}));
}

TEST_F(DescriptionPicturesTest, StopDuringADownloadEndsPromptlyWithoutTouchingTheRest) {
  const std::string stalled = host_.address("/pic/stall.jpg");
  const std::string next = host_.address("/pic/a.jpg");
  const std::string html = "<img src=\"http://" + stalled + "\"><img src=\"http://" + next + "\">";
  std::thread stopper([this] {
    wait_until([this] { return host_.requests("/pic/stall.jpg") == 1; });
    cancel_ = true;
  });

  auto result = std::async(std::launch::async, [&] { return run(html); });
  // The host holds the picture for as long as it lives: only the abort hook ends the wait.
  const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  stopper.join();
  ASSERT_TRUE(ended);

  EXPECT_EQ(result.get(),
            "<img src=\"\"http://" + stalled + "\"\"><img src=\"\"http://" + next + "\"\">");
  EXPECT_EQ(host_.seen(), std::vector<std::string>{"/pic/stall.jpg"});
  EXPECT_TRUE(std::filesystem::is_empty(item_folder()));
}

TEST_F(DescriptionPicturesTest, StoppedAtThePauseGateFetchesNothing) {
  int gate_calls = 0;
  gate_ = [&gate_calls] {
    ++gate_calls;
    return false;
  };
  state_.set_desc_picture_failure_mode(2);

  const std::string description = run("<img src=\"" + url("/pic/a.jpg") + "\">");

  EXPECT_EQ(gate_calls, 1);
  EXPECT_TRUE(host_.seen().empty());
  EXPECT_EQ(description, "<img src=\"\"" + url("/pic/a.jpg") + "\"\">");
  EXPECT_EQ(log_lines(state_),
            (std::vector<std::string>{kStartLine, kDoneLine, picture_line(1, 1)}));
}

// ---- Against kestrani-market's picture hosts ----

constexpr const char* kCnHost = "img.cn.localhost";
constexpr const char* kTaobaoHost = "img.taobao.localhost";

class DescriptionAgainstMarket : public ::testing::Test {
protected:
  void SetUp() override {
    start_market();
    // The run makes the picture folder before its workers start.
    std::filesystem::create_directory(picture_folder());
    state_.set_download_desc_pictures(true);
    state_.set_desc_picture_failure_mode(1);
  }

  void start_market() {
    // With head counts 0 the configuration's stored credentials are the credentials.
    market_ = std::make_unique<test::MarketProcess>(
        std::vector<std::string>{"--key-head", "0", "--secret-head", "0"});
    ASSERT_TRUE(market_->running());
    XmlTree config;
    ASSERT_TRUE(config.load(web_fetch(market_->host_url("config.localhost") + "/logo.xml")));
    std::vector<ApiCredential> ring(1);
    ASSERT_TRUE(config.get_attribute("@1/@1", "appkey", ring[0].app_key));
    ASSERT_TRUE(config.get_attribute("@1/@1", "appsecret", ring[0].app_secret));
    fetch_state_.set_credentials(ring);
  }

  // Fetches and maps the offer as a worker does (logging into a state of its
  // own), then runs the description step on its answer.
  std::string describe(const std::string& offer_id) { return describe(offer_id, state_); }

  std::string describe(const std::string& offer_id, AppState& state) {
    WorkerContext worker;
    worker.worker_number = 1;
    worker.row.offer_id = offer_id;
    const RunEnvironment env{fetch_state_, clock_, market_->host_port("gw.localhost"), 1,
                             &cancel_,     {}};
    EXPECT_TRUE(fetch_offer(worker, env));
    map_offer_fields(worker, 5, env);
    EXPECT_FALSE(worker.row.title.empty()) << offer_id;
    title_ = worker.row.title;
    // Only the picture requests of the description step are counted below.
    EXPECT_TRUE(market_->reset_stats());
    const ItemContext item{state,    clock_,           1, 1,        1, title_,
                           offer_id, picture_folder(), 5, &cancel_, {}};
    return process_description(worker.xml, item, worker.picture_matcher, worker.cjk_matcher);
  }

  std::string picture_folder() const { return dir_.file("shop"); }
  std::string item_folder() const { return picture_folder() + "/" + item_folder_name(title_); }

  // The address of a picture as the description holds it, without "http://".
  std::string addr(const std::string& host, const std::string& path) const {
    return market_->host_port(host) + path;
  }

  std::string link(const std::string& address, const std::string& type) const {
    return "file://" + item_folder() + "/" + md5_hex16(address) + "." + type;
  }

  // The type of the bytes in the file saved for an address under that type.
  std::string saved_type(const std::string& address, const std::string& type) const {
    Bytes bytes;
    if (!read_file(item_folder() + "/" + md5_hex16(address) + "." + type, bytes))
      return "(no file)";
    return detect_picture_type(bytes);
  }

  test::MarketStats stats() const { return market_->stats(); }

  std::string line(const std::string& message) const { return kTime + message; }

  TempDir dir_;
  AppState state_;
  AppState fetch_state_;
  FixedClock clock_;
  std::atomic<bool> cancel_{false};
  std::unique_ptr<test::MarketProcess> market_;
  std::string title_;
};

TEST_F(DescriptionAgainstMarket, OffRequestsNoPictureAndMakesNoFolderButReplacesEverything) {
  state_.set_download_desc_pictures(false);

  const std::string description = describe("600000000004");

  // The escaped description: its quotes arrive as "&quot;" and end as four quotes.
  const std::string q = "\"\"\"\"";
  EXPECT_EQ(description, "<div style=" + q + "color:#333" + q +
                             ">手工制作 “匠心”…—限量， 包邮</div><p><img src=" + q + "http://" +
                             addr(kTaobaoHost, "/imgextra/i3/600000000004_d1.jpg") + q +
                             " /></p><table><tr><td background=" + q + "http://" +
                             addr(kCnHost, "/imgextra/i3/600000000004_bg.gif") + q + ">" + q +
                             "尺寸" + q + "说明</td></tr></table>");
  const test::MarketStats after = stats();
  ASSERT_TRUE(after.valid());
  EXPECT_EQ(after.number("picture_requests"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(picture_folder()));
}

TEST_F(DescriptionAgainstMarket, DescriptionWithoutPicturesMakesNoFolder) {
  const std::string description = describe("600000000008");

  EXPECT_EQ(description, "<p>纯文字描述，没有图片。</p>");
  EXPECT_EQ(stats().number("picture_requests"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(picture_folder()));
}

TEST_F(DescriptionAgainstMarket, EachPictureIsRequestedOnceAndTypedByItsBytes) {
  const std::string d1 = addr(kTaobaoHost, "/imgextra/i1/600000000014_d1.jpg");
  const std::string d2 = addr(kCnHost, "/imgextra/i2/600000000014_d2.png");
  const std::string d3 = addr(kTaobaoHost, "/imgextra/i3/600000000014_d3.bmp");
  const std::string d4 = addr(kCnHost, "/imgextra/i4/600000000014_d4.gif");

  const std::string description = describe("600000000014");

  EXPECT_EQ(description, "<p>四种图片</p><p><img src=\"\"" + link(d1, "jpg") +
                             "\"\" alt=\"\"\"\" /></p><p><img src=\"\"" + link(d2, "png") +
                             "\"\" alt=\"\"\"\" /></p><p><img src=\"\"" + link(d3, "bmp") +
                             "\"\" alt=\"\"\"\" /></p><p><img src=\"\"" + link(d4, "gif") +
                             "\"\" alt=\"\"\"\" /></p>");
  EXPECT_EQ(saved_type(d1, "jpg"), "jpg");
  EXPECT_EQ(saved_type(d2, "png"), "png");
  EXPECT_EQ(saved_type(d3, "bmp"), "bmp");
  EXPECT_EQ(saved_type(d4, "gif"), "gif");
  const test::MarketStats after = stats();
  EXPECT_EQ(after.count(kTaobaoHost, "/imgextra/i1/600000000014_d1.jpg"), 1);
  EXPECT_EQ(after.count(kCnHost, "/imgextra/i2/600000000014_d2.png"), 1);
  EXPECT_EQ(after.count(kTaobaoHost, "/imgextra/i3/600000000014_d3.bmp"), 1);
  EXPECT_EQ(after.count(kCnHost, "/imgextra/i4/600000000014_d4.gif"), 1);
  EXPECT_EQ(after.number("picture_requests"), 4);
}

TEST_F(DescriptionAgainstMarket, AddressWithAmpIsFetchedWithAPlainAmpersand) {
  const std::string picture = addr(kCnHost, "/imgextra/i5/600000000013_d1.jpg?w=750&amp;h=750");

  const std::string description = describe("600000000013");

  EXPECT_EQ(description,
            "<p>防滑底</p><p><img src=\"\"" + link(picture, "jpg") + "\"\" alt=\"\"\"\" /></p>");
  EXPECT_EQ(saved_type(picture, "jpg"), "jpg");
  const test::MarketStats after = stats();
  EXPECT_EQ(after.target_count(kCnHost, "/imgextra/i5/600000000013_d1.jpg?w=750&h=750"), 1);
  EXPECT_EQ(after.number("picture_requests"), 1);
}

TEST_F(DescriptionAgainstMarket, ChinesePathIsFetchedOnlyPercentEncodedInGbk) {
  const std::string picture = addr(kCnHost, "/imgextra/宝贝图片/红色连衣裙.jpg");

  const std::string description = describe("600000000010");

  EXPECT_EQ(description,
            "<p>修身显瘦</p><p><img src=\"\"" + link(picture, "jpg") + "\"\" alt=\"\"\"\" /></p>");
  EXPECT_EQ(saved_type(picture, "jpg"), "jpg");
  const test::MarketStats after = stats();
  EXPECT_EQ(after.target_count(kCnHost, "/imgextra/" + percent_encode_gbk("宝贝图片") + "/" +
                                            percent_encode_gbk("红色连衣裙") + ".jpg"),
            1);
  EXPECT_EQ(after.number("picture_requests"), 1);
}

TEST_F(DescriptionAgainstMarket, TaobaoSpaceOnlySkipsAndLogsTheOthers) {
  state_.set_taobao_space_only(true);
  const std::string d1 = addr(kTaobaoHost, "/imgextra/i1/600000000014_d1.jpg");
  const std::string d3 = addr(kTaobaoHost, "/imgextra/i3/600000000014_d3.bmp");

  const std::string description = describe("600000000014");

  EXPECT_EQ(description, "<p>四种图片</p><p><img src=\"\"" + link(d1, "jpg") +
                             "\"\" alt=\"\"\"\" /></p><p><img src=\"\"http://" +
                             addr(kCnHost, "/imgextra/i2/600000000014_d2.png") +
                             "\"\" alt=\"\"\"\" /></p><p><img src=\"\"" + link(d3, "bmp") +
                             "\"\" alt=\"\"\"\" /></p><p><img src=\"\"http://" +
                             addr(kCnHost, "/imgextra/i4/600000000014_d4.gif") +
                             "\"\" alt=\"\"\"\" /></p>");
  const std::string picture = line(" 线程：1  正在下载第:1/1 个宝贝 描述图片 ");
  EXPECT_EQ(state_.log_text(), line("线程：1  开始获取 第：1/1  个宝贝   描述信息！\r\n") +
                                   line("线程：1  成功获取 第：1/1  个宝贝   描述信息！\r\n") +
                                   picture + "1/4\r\n" + picture +
                                   "2/4  非淘宝空间图片 已跳过\r\n" + picture + "3/4\r\n" +
                                   picture + "4/4  非淘宝空间图片 已跳过\r\n");
  const test::MarketStats after = stats();
  EXPECT_EQ(after.host_count(kCnHost), 0);
  EXPECT_EQ(after.host_count(kTaobaoHost), 2);
}

TEST_F(DescriptionAgainstMarket, FailureModes) {
  struct Case {
    const char* name;
    int mode;
    const char* offer_id;
    const char* expected_tail; // the description after its first paragraph
    const char* log_tail;      // the lines after the two framing lines
    int picture_requests;
  };
  // $A / $B: the img and background addresses of 600000000012 ("http://" included);
  // $F: the flaky picture of 600000000009 and $L its local link.
  const Case cases[] = {
      {"keep", 1, "600000000012",
       "<p><img src=\"\"$A\"\" alt=\"\"\"\" /></p><table><tr><td background=\"\"$B\"\">背景</td>"
       "</tr></table>",
       "P 1/1\nP 1/1\n", 2},
      {"delete", 2, "600000000012",
       "<p><img src=\"\"\"\" alt=\"\"\"\" /></p><table><tr><td background=\"\"\"\">背景</td>"
       "</tr></table>",
       "P 1/1\nF 字节集为0 已经删除 1/1\nP 1/1\nF 字节集为0 已经删除 1/1\n", 2},
      {"retry then delete", 3, "600000000012",
       "<p><img src=\"\"\"\" alt=\"\"\"\" /></p><table><tr><td background=\"\"\"\">背景</td>"
       "</tr></table>",
       "P 1/1\nF 字节集为0 正在重新下载 1/1\nP 1/1\nF 字节集为0 正在重新下载 1/1\n"
       "F 字节集为0 重新下载失败===已经删除图片 1/1\n",
       4},
      {"retry succeeds", 3, "600000000009", "<p><img src=\"\"$L\"\" alt=\"\"\"\" /></p>",
       "P 1/1\nF 字节集为0 正在重新下载 1/1\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_market(); // the flaky picture's count starts afresh
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(c.mode);
    const std::string flaky = addr(kCnHost, "/imgextra/flaky/600000000009_d1.jpg");

    const std::string description = describe(c.offer_id, state);

    std::string expected = c.expected_tail;
    expected = replace_all(expected, "$A",
                           "http://" + addr(kCnHost, "/imgextra/missing/600000000012_a.jpg"));
    expected = replace_all(expected, "$B",
                           "http://" + addr(kCnHost, "/imgextra/missing/600000000012_b.jpg"));
    expected = replace_all(expected, "$L", link(flaky, "jpg"));
    EXPECT_EQ(description.substr(description.find("</p>") + 4), expected);
    std::string log = c.log_tail;
    log = replace_all(log, "P ", line(" 线程：1  正在下载第:1/1 个宝贝 描述图片 "));
    log = replace_all(log, "F ", line(" 线程：1  第:1/1 个宝贝 描述图片 "));
    log = replace_all(log, "\n", "\r\n");
    EXPECT_EQ(state.log_text(), line("线程：1  开始获取 第：1/1  个宝贝   描述信息！\r\n") +
                                    line("线程：1  成功获取 第：1/1  个宝贝   描述信息！\r\n") +
                                    log);
    EXPECT_EQ(stats().number("picture_requests"), c.picture_requests);
    if (std::string(c.offer_id) == "600000000009") {
      EXPECT_EQ(saved_type(flaky, "jpg"), "jpg");
    }
    std::filesystem::remove_all(item_folder());
  }
}

} // namespace
} // namespace kestrani
