/*
 * Tests the startup that runs before any window: fetch the remote configuration, restore the
 * credentials in it, then choose a default save path. The small steps are checked first, each with
 * fixed input. The fixture then runs the whole startup with a canned answer in place of the
 * network, and the last tests run it against a simulator process. At least one credential is
 * needed for startup to go on; without one it shows a message and leaves the save path empty.
 */
#include "shell/startup.h"

#include "core/save_path.h"
#include "core/time_text.h"
#include "generation/offer_request.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "web/web_fetch.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

// The clock of these tests: epoch second 1398494405 in the program's time zone.
const LocalDateTime kStartupTime{2014, 4, 26, 14, 40, 5, 0};

// One call of restore_credential: the stored text, the full length of the credential and how many
// of its last characters were moved to the front.
struct RestoreCase {
  std::string stored;
  int length;
  int head;
  std::string expected;
};

// The result is the last length minus head characters of the stored text followed by its first
// head characters. For "5671234" with 7 and 3 that is "1234" and then "567". Both pieces are cut
// from the same text, so a short text overlaps itself, and a long one loses its middle.
TEST(RestoreCredential, MovesTheStoredHeadToTheEnd) {
  const std::vector<RestoreCase> cases = {
      {"5671234", 7, 3, "1234567"},        // key, head 3: "567" goes back to the end
      {"5671234", 7, 0, "5671234"},        // head 0: unchanged
      {"7890123456", 10, 4, "1234567890"}, // secret, head 4
      {"ab", 7, 3, "abab"},                // shorter than either piece: all of it for both
      {"abcdefghij", 7, 3, "ghijabc"},     // longer: the last 4 and the first 3
      {"", 7, 3, ""},
      {"abcdefg", 7, 9, "abcdefg"},     // head beyond the length: no tail, the first 9 (all 7)
      {"密钥abcde", 7, 2, "abcde密钥"}, // characters, not bytes
  };
  for (const RestoreCase& c : cases)
    EXPECT_EQ(restore_credential(c.stored, c.length, c.head), c.expected)
        << c.stored << " L=" << c.length << " n=" << c.head;
}

TEST(RemoteConfig, AddressIsTheBaseFollowedByLogoXml) {
  Endpoints endpoints;
  endpoints.config_server_base = "http://config.localhost:4242";
  EXPECT_EQ(remote_config_address(endpoints), "http://config.localhost:4242/logo.xml");
}

// Each child of the root is one credential, whatever its element name, the order of its attributes
// or any extra ones. Keys are restored with length 7 and head 3, secrets with length 10 and head
// 4, so "hijkabcdef" becomes "abcdef" followed by "hijk".
TEST(RemoteConfig, ThreeChildrenGiveARingOfThreeInDocumentOrder) {
  AppState state;
  Endpoints endpoints; // head counts 3 and 4
  const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
                               "<app appkey=\"5671234\" appsecret=\"7890123456\" />\n"
                               "<b other=\"x\" appsecret=\"hijkabcdef\" appkey=\"efgabcd\" />\n"
                               "<app appkey=\"KKKkkkk\" appsecret=\"SSSSssssss\"></app>\n"
                               "</config>\n";
  EXPECT_EQ(append_credentials(state, document, endpoints), 3);
  const std::vector<ApiCredential>& ring = state.credentials();
  ASSERT_EQ(ring.size(), 3u);
  EXPECT_EQ(ring[0].app_key, "1234567");
  EXPECT_EQ(ring[0].app_secret, "1234567890");
  EXPECT_EQ(ring[1].app_key, "abcdefg");
  EXPECT_EQ(ring[1].app_secret, "abcdefhijk");
  EXPECT_EQ(ring[2].app_key, "kkkkKKK");
  EXPECT_EQ(ring[2].app_secret, "ssssssSSSS");
}

// A child counts even when it has no attributes, and a missing attribute is restored as empty
// text. The key "abc" is shorter than the tail of 4 and equal to the head of 3, so it appears
// twice.
TEST(RemoteConfig, ChildrenWithoutAttributesGiveEmptyCredentials) {
  AppState state;
  EXPECT_EQ(append_credentials(state, "<config><a/><b appkey=\"abc\"/></config>", Endpoints{}), 2);
  ASSERT_EQ(state.credentials().size(), 2u);
  EXPECT_EQ(state.credentials()[0].app_key, "");
  EXPECT_EQ(state.credentials()[0].app_secret, "");
  EXPECT_EQ(state.credentials()[1].app_key, "abc" + std::string("abc")); // short: both pieces
  EXPECT_EQ(state.credentials()[1].app_secret, "");
}

// Empty text, a bare declaration and text that is no XML are treated like a document without
// children: the count is 0 and the state stays untouched.
TEST(RemoteConfig, DocumentsWithoutChildrenGiveNothing) {
  for (const char* document : {"", "   ", "<config></config>", "<config/>", "not xml at all <",
                               "<?xml version=\"1.0\"?>"}) {
    AppState state;
    EXPECT_EQ(append_credentials(state, document, Endpoints{}), 0) << document;
    EXPECT_TRUE(state.credentials().empty()) << document;
  }
}

TEST(DefaultSavePath, IsTheHomeFolderWithEpochSeconds) {
  test::FixedClock clock{kStartupTime};
  const std::string seconds = epoch_time_text(EpochUnit::Seconds, clock);
  // Checked first, because the number in the expected file name depends on it.
  ASSERT_EQ(seconds, "1398494405");
  EXPECT_EQ(default_save_path("/home/me/.local/share/kestrani", clock),
            "/home/me/.local/share/kestrani/ruvA1398494405.csv");
}

class HeadlessStartup : public ::testing::Test {
protected:
  AppState state;
  test::RecordingMessageSink messages;
  test::FixedClock clock{kStartupTime};
  Endpoints endpoints;
  std::vector<std::string> asked;

  // Builds a fetch that records the address asked for and returns a fixed body. It holds a pointer
  // to the fixture, so it must not outlive the test. The address is copied, since the view may not
  // stay valid after the call.
  ConfigFetch answering(std::string body) {
    return [this, body](std::string_view url) {
      asked.emplace_back(url);
      return body;
    };
  }
};

TEST_F(HeadlessStartup, GoesOnWithACredentialAndSetsTheSavePathFamily) {
  endpoints.config_server_base = "http://config.localhost:5555";
  ASSERT_TRUE(run_headless_startup(state, endpoints, "/data/a.b/kestrani", messages, clock,
                                   answering("<c><x/></c>")));
  // Comparing the whole list also shows that the configuration was fetched exactly once.
  EXPECT_EQ(asked, std::vector<std::string>{"http://config.localhost:5555/logo.xml"});
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(state.credentials().size(), 1u); // an empty credential still lets startup go on
  EXPECT_EQ(state.save_path(), "/data/a.b/kestrani/ruvA1398494405.csv");
  // The folder, the base name and the picture folder are all derived from the one save path. The
  // dot in "a.b" belongs to a folder and must not be taken for the start of the file's ending.
  EXPECT_EQ(state.save_folder(), "/data/a.b/kestrani/");
  EXPECT_EQ(state.save_base_name(), "ruvA1398494405");
  EXPECT_EQ(state.picture_folder(), "/data/a.b/kestrani/ruvA1398494405");
}

TEST_F(HeadlessStartup, NoCredentialEndsStartupWithTheMessage) {
  for (const char* answer : {"", "<config></config>"}) {
    SCOPED_TRACE(answer);
    // A state and sink of its own for each answer: messages collected in the fixture's sink would
    // add up and break the count of one.
    AppState fresh;
    test::RecordingMessageSink sink;
    EXPECT_FALSE(run_headless_startup(fresh, endpoints, "/home", sink, clock, answering(answer)));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "预定信息 加载失败，请重新启动--");
    EXPECT_EQ(sink.messages[0].second, "提示");
    EXPECT_EQ(fresh.save_path(), ""); // nothing else of startup ran
  }
}

// No fetch is passed here, so startup uses its default one and really tries to connect. A failed
// connection has to end like an empty document.
TEST_F(HeadlessStartup, UnreachableServerEndsStartupWithTheMessage) {
  // Nothing listens on port 1 of the loopback address: the connection is refused.
  endpoints.config_server_base = "http://127.0.0.1:1";
  EXPECT_FALSE(run_headless_startup(state, endpoints, "/home", messages, clock));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].first, startup_text::kConfigLoadFailed);
  EXPECT_TRUE(state.credentials().empty());
}

TEST(StartupWithMarket, RingOfThreeInDocumentOrderWithRestoredCredentials) {
  // The simulator stores keys and secrets rotated by 3 and 4 characters, the
  // default head counts; its first credential is one the gateway does not know.
  test::MarketProcess market({"--credentials", "3", "--bad-credentials", "1"});
  ASSERT_TRUE(market.running());
  const Endpoints endpoints = Endpoints::for_local_market(market.port());
  AppState state;
  test::RecordingMessageSink messages;
  test::FixedClock clock{kStartupTime};
  // Uses the default fetch, so the configuration travels over HTTP from the simulator.
  ASSERT_TRUE(run_headless_startup(state, endpoints, "/home/k", messages, clock));
  EXPECT_TRUE(messages.messages.empty());
  const std::vector<ApiCredential>& ring = state.credentials();
  ASSERT_EQ(ring.size(), 3u);
  // Only a correctly restored credential gets the offer; entry 1 is the first child.
  for (size_t i = 0; i < ring.size(); ++i) {
    EXPECT_EQ(ring[i].app_key.size(), 7u);
    EXPECT_EQ(ring[i].app_secret.size(), 10u);
    XmlTree answer;
    answer.load(
        web_fetch(build_offer_request_url("600000000001", ring[i], endpoints.api_gateway_host)),
        true, true);
    // The refused first entry has a message text in its answer, the other two have none. The index
    // i starts at 0, the printed entry at 1.
    EXPECT_EQ(answer.get_text("@1/msg").empty(), i > 0) << "entry " << i + 1;
  }
  const test::MarketStats stats = market.stats();
  // The three requests add up: one unknown key and two offers served. No signature failure means
  // the secrets were restored correctly as well as the keys.
  EXPECT_EQ(stats.number("signature_failures"), 0);
  EXPECT_EQ(stats.number("unknown_keys"), 1);
  EXPECT_EQ(stats.number("offers_served"), 2);
  EXPECT_EQ(state.save_path(), "/home/k/ruvA1398494405.csv");
}

TEST(StartupWithMarket, ADocumentWithoutCredentialsEndsStartup) {
  test::MarketProcess market({"--credentials", "0"});
  ASSERT_TRUE(market.running());
  AppState state;
  test::RecordingMessageSink messages;
  EXPECT_FALSE(
      run_headless_startup(state, Endpoints::for_local_market(market.port()), "/home/k", messages));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].first, "预定信息 加载失败，请重新启动--");
  // The request did arrive, so startup ended because the document was empty and not because the
  // server could not be reached.
  EXPECT_EQ(market.stats().count("config.localhost", "/logo.xml"), 1);
}

} // namespace
} // namespace kestrani
