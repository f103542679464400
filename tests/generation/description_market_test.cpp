/*
 * Runs the description step against a live market process and compares three results: the
 * rewritten HTML, the saved picture files, and the requests the market counted. The fixture starts
 * the process; describe() then fetches an offer, maps its fields, resets the market's counters and
 * runs the step on that same answer. The fetch logs into a state of its own, so the state under
 * test holds the description step's lines alone. Paths depend on the offer's title and on the
 * host's port, so link() is usable after describe(), and addr() holds for the process now running.
 */
#include "generation/description.h"

#include "core/app_state.h"
#include "core/digest.h"
#include "core/file_io.h"
#include "core/text.h"
#include "generation/offer_fields.h"
#include "generation/offer_request.h"
#include "generation/picture_type.h"
#include "generation/worker_context.h"
#include "market_credentials.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrani {
namespace {

using test::FixedClock;
using test::TempDir;

// Log lines begin with the fixed clock's time, so whole lines can be compared as text.
constexpr const char* kTime = test::kFixedTimeText;

// ---- Against kestrani-market's picture hosts ----

constexpr const char* kCnHost = "img.cn.localhost";
// An address at this host passes the space-only setting; one at the other host is skipped under
// it.
constexpr const char* kTaobaoHost = "img.taobao.localhost";

// Two application states are kept apart: fetch_state_ has the credential and takes the log of the
// fetch, while state_ has the picture settings and takes the log that tests compare.
class DescriptionAgainstMarket : public ::testing::Test {
protected:
  void SetUp() override {
    start_market();
    // The run makes the picture folder before its workers start.
    std::filesystem::create_directory(picture_folder());
    // Downloading is on and a failed picture keeps its address (mode 1); tests that need something
    // else change this before describe().
    state_.set_download_desc_pictures(true);
    state_.set_desc_picture_failure_mode(1);
  }

  // Called again within a test, it replaces the running process with a fresh one. Counters restart
  // and the port may differ, so addresses made with addr() before the call no longer hold.
  // fetch_state_ gets the new process's credential in the same step, because the next fetch goes
  // there.
  void start_market() {
    // With head counts 0 the configuration's stored credentials are the credentials.
    market_ = std::make_unique<test::MarketProcess>(
        std::vector<std::string>{"--key-head", "0", "--secret-head", "0"});
    ASSERT_TRUE(market_->running());
    const std::vector<ApiCredential> ring = test::market_credentials(*market_);
    ASSERT_FALSE(ring.empty());
    fetch_state_.set_credentials({ring[0]});
  }

  // Fetches and maps the offer as a worker does (logging into a state of its
  // own), then runs the description step on its answer.
  std::string describe(const std::string& offer_id) { return describe(offer_id, state_); }

  // The order matters: the fetch fills worker.xml, the mapping yields the title, and the
  // description step needs both. The state passed in supplies the picture settings and receives
  // the step's log, so a test can use a fresh one per case.
  std::string describe(const std::string& offer_id, AppState& state) {
    WorkerContext worker;
    worker.worker_number = 1;
    worker.row.offer_id = offer_id;
    const RunEnvironment env{fetch_state_, clock_, market_->host_port("gw.localhost"), 1,
                             &cancel_,     {}};
    EXPECT_EQ(fetch_offer(worker, env), OfferAnswer::Answered);
    map_offer_fields(worker, 5, env);
    // An empty title would give an empty folder name, and the file checks would then look in the
    // wrong place.
    EXPECT_FALSE(worker.row.title.empty()) << offer_id;
    title_ = worker.row.title;
    // Only the picture requests of the description step are counted below.
    EXPECT_TRUE(market_->reset_stats());
    // Worker 1 on item 1 of 1, which is why the expected lines read 线程：1 and 1/1. The empty last
    // argument means that there is no pause gate.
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
    // A missing file gives a text that equals no type, so the comparison fails and says why.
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
  // Stays false in these tests; stopping is not tried against the market.
  std::atomic<bool> cancel_{false};
  std::unique_ptr<test::MarketProcess> market_;
  // Set by the latest describe(). A call for another offer moves item_folder() and link() to that
  // offer's folder.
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

// Downloading is on here, so it is the lack of a picture address, not the setting, that leaves the
// folder unmade.
TEST_F(DescriptionAgainstMarket, DescriptionWithoutPicturesMakesNoFolder) {
  const std::string description = describe("600000000008");

  EXPECT_EQ(description, "<p>纯文字描述，没有图片。</p>");
  EXPECT_EQ(stats().number("picture_requests"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(picture_folder()));
}

// Each address is checked three ways: by its link in the text, by the type of the saved bytes, and
// by its count at the market.
TEST_F(DescriptionAgainstMarket, EachPictureIsRequestedOnceAndTypedByItsBytes) {
  const std::string d1 = addr(kTaobaoHost, "/imgextra/i1/600000000014_d1.jpg");
  const std::string d2 = addr(kCnHost, "/imgextra/i2/600000000014_d2.png");
  const std::string d3 = addr(kTaobaoHost, "/imgextra/i3/600000000014_d3.bmp");
  const std::string d4 = addr(kCnHost, "/imgextra/i4/600000000014_d4.gif");

  const std::string description = describe("600000000014");

  // An empty alt holds two quote marks, each doubled, hence four in a row; a filled src has two on
  // each side.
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
  // The total shows that nothing besides the four paths counted above was fetched.
  EXPECT_EQ(after.number("picture_requests"), 4);
}

// The two forms of one address have different uses: the "&amp;" form names the file and is
// replaced in the text, the plain "&" form goes out in the request.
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

// The digest is taken over the Chinese characters as written, while the request carries their GBK
// bytes. A total of one request rules out a first try in another encoding.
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
  // Both framing lines come before the first picture line, so the success line speaks of the text
  // and not of the pictures.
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

// Images go in a first pass and backgrounds in a second, each with its own numbering, so offer
// 600000000012 logs 1/1 twice. In mode 3 its two pictures cost two requests each, four in all, and
// the final failure line comes from the background pass alone.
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
      // The flaky picture's 503 is asked again by the download itself, whatever the mode.
      {"server error asked again, mode 3", 3, "600000000009",
       "<p><img src=\"\"$L\"\" alt=\"\"\"\" /></p>", "P 1/1\n", 2},
      {"server error asked again, mode 2", 2, "600000000009",
       "<p><img src=\"\"$L\"\" alt=\"\"\"\" /></p>", "P 1/1\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_market(); // the flaky picture's count starts afresh
    AppState state;
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(c.mode);
    // Made after start_market(), since the address includes the port of the process just started.
    const std::string flaky = addr(kCnHost, "/imgextra/flaky/600000000009_d1.jpg");

    const std::string description = describe(c.offer_id, state);

    std::string expected = c.expected_tail;
    expected = replace_all(expected, "$A",
                           "http://" + addr(kCnHost, "/imgextra/missing/600000000012_a.jpg"));
    expected = replace_all(expected, "$B",
                           "http://" + addr(kCnHost, "/imgextra/missing/600000000012_b.jpg"));
    // link() reads title_, which describe() has set by now; before that call it would have named
    // another folder.
    expected = replace_all(expected, "$L", link(flaky, "jpg"));
    // Cuts off the leading paragraph: find() gives the start of the first closing paragraph tag,
    // and 4 is that tag's length.
    EXPECT_EQ(description.substr(description.find("</p>") + 4), expected);
    std::string log = c.log_tail;
    log = replace_all(log, "P ", line(" 线程：1  正在下载第:1/1 个宝贝 描述图片 "));
    log = replace_all(log, "F ", line(" 线程：1  第:1/1 个宝贝 描述图片 "));
    // The texts put in above hold no line end, so this turns just the table's own "\n" into the
    // log's line end.
    log = replace_all(log, "\n", "\r\n");
    EXPECT_EQ(state.log_text(), line("线程：1  开始获取 第：1/1  个宝贝   描述信息！\r\n") +
                                    line("线程：1  成功获取 第：1/1  个宝贝   描述信息！\r\n") +
                                    log);
    EXPECT_EQ(stats().number("picture_requests"), c.picture_requests);
    if (std::string(c.offer_id) == "600000000009") {
      EXPECT_EQ(saved_type(flaky, "jpg"), "jpg");
    }
    // Takes away this case's files, so a file found in a later case was saved by that case.
    std::filesystem::remove_all(item_folder());
  }
}

} // namespace
} // namespace kestrani
