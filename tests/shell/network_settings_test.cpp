/*
 * Checks how the [NETWORK] options travel from the file to the pacing of requests. Loading turns
 * bad or missing values into defaults, page_rate and transfer_rate decide what an unset rate
 * means, and apply_pacing hands the result to the two pacers and the block wait. Those belong to
 * the whole process, so a test that changes them affects the ones after it unless they are put
 * back. Saving goes the other way and has to leave the rest of the file alone.
 */
#include "shell/network_settings.h"

#include "collection/collection_context.h"
#include "core/codepage.h"
#include "core/file_io.h"
#include "shell/home_folder.h"
#include "support/temp_dir.h"
#include "web/host_pacer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrani {
namespace {

class NetworkSettingsTest : public ::testing::Test {
protected:
  std::string options() const { return options_file_path(dir_.path()); }
  // The text is UTF-8 in the source and GBK on disk. A failed ASSERT in this helper ends the
  // helper, not the test that called it.
  void write_options(const std::string& text) {
    std::filesystem::create_directories(dir_.path() + "/options");
    ASSERT_TRUE(write_file_atomically(options(), utf8_to_gbk(text)));
  }
  // Puts the process-wide pacing back to the defaults, so that a rate set by one test does not
  // carry over to the next.
  void TearDown() override { apply_pacing(NetworkSettings{}); }
  test::TempDir dir_;
};

TEST_F(NetworkSettingsTest, MissingOrBadValuesGiveTheDefaults) {
  struct Case {
    const char* file;
    // An empty optional means that no usable rate was given. That differs from 0, which is a rate
    // the file may set.
    std::optional<int> rate;
    int wait;
  };
  // Values out of range are not pulled to the nearest limit: 1001 requests gives no rate and 3601
  // seconds gives 60. A number too large for an int is treated the same way. Names are found in
  // any case and with blanks around the equals sign.
  const Case cases[] = {
      {"", std::nullopt, 60},
      {"[NETWORK]\r\nMaxRequestsPerSecondPerHost=3\r\nBlockWaitSeconds=5\r\n", 3, 5},
      {"[network]\r\nmaxrequestspersecondperhost = 0 \r\nblockwaitseconds=0\r\n", 0, 0},
      {"[NETWORK]\r\nMaxRequestsPerSecondPerHost=-2\r\nBlockWaitSeconds=abc\r\n", std::nullopt, 60},
      {"[NETWORK]\r\nMaxRequestsPerSecondPerHost=1001\r\nBlockWaitSeconds=3601\r\n", std::nullopt,
       60},
      {"[NETWORK]\r\nMaxRequestsPerSecondPerHost=99999999999999\r\n", std::nullopt, 60},
      {"[OTHER]\r\nMaxRequestsPerSecondPerHost=4\r\n", std::nullopt, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_options(c.file);
    const NetworkSettings settings = load_network_settings(options());
    EXPECT_EQ(settings.max_requests_per_second, c.rate);
    EXPECT_EQ(settings.block_wait_seconds, c.wait);
  }
}

TEST_F(NetworkSettingsTest, UnsetPacesOnlyPagesAndASetRatePacesEveryHost) {
  NetworkSettings settings;
  // An unset rate means something different for each kind of request, 8 for pages and 0 for
  // transfers. A set rate such as 3 goes to both.
  EXPECT_EQ(page_rate(settings), 8);
  EXPECT_EQ(transfer_rate(settings), 0);
  apply_pacing(settings);
  EXPECT_EQ(page_pacer().rate(), 8);
  EXPECT_EQ(transfer_pacer().rate(), 0);
  EXPECT_EQ(process_block_wait(), std::chrono::seconds(60));

  settings.max_requests_per_second = 3;
  settings.block_wait_seconds = 7;
  apply_pacing(settings);
  EXPECT_EQ(page_pacer().rate(), 3);
  EXPECT_EQ(transfer_pacer().rate(), 3);
  EXPECT_EQ(process_block_wait(), std::chrono::seconds(7));
}

TEST_F(NetworkSettingsTest, SavingKeepsTheRestOfTheFileAndReadsBack) {
  // The value is not ASCII, so the check below also shows that saving kept the GBK bytes of a
  // section it does not own.
  write_options("[DL_PIC]\r\ndownload=真\r\n");
  NetworkSettings settings;
  settings.max_requests_per_second = 12;
  settings.block_wait_seconds = 30;
  std::string error;
  ASSERT_TRUE(save_network_settings(settings, options(), &error)) << error;
  EXPECT_EQ(load_network_settings(options()), settings);
  Bytes bytes;
  ASSERT_TRUE(read_file(options(), bytes));
  EXPECT_NE(gbk_to_utf8(bytes).find("download=真"), std::string::npos);

  // Left to the defaults, the file's rate stays as it is.
  settings.max_requests_per_second.reset();
  settings.block_wait_seconds = 9;
  ASSERT_TRUE(save_network_settings(settings, options(), &error)) << error;
  // Saving an unset rate does not clear the stored one. The settings therefore do not read back
  // equal: the rate is 12 from the earlier save, not empty.
  EXPECT_EQ(load_network_settings(options()).max_requests_per_second, 12);
  EXPECT_EQ(load_network_settings(options()).block_wait_seconds, 9);

  // A folder where the file should be: a clear failure.
  const std::string blocked = dir_.path() + "/blocked";
  std::filesystem::create_directories(blocked + "/options.ini");
  EXPECT_FALSE(save_network_settings(settings, blocked + "/options.ini", &error));
  EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace kestrani
