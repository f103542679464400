// A generation run against a simulator whose answers fail (resets, cut-off
// bodies, server errors), seeded so that the same requests fail every time.
#include "generation/generation_runner.h"

#include "core/codepage.h"
#include "core/file_io.h"
#include "core/list_text.h"
#include "core/text.h"
#include "recording_runner.h"
#include "support/csv_text.h"
#include "support/fakes.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

constexpr int kShops = 4;
constexpr int kOffersPerShop = 50;
// Columns of a type-5 row.
constexpr size_t kDescriptionColumn = 20;
constexpr size_t kPictureColumn = 28;
constexpr size_t kOfferIdColumnInPackage = 36;

// The package's rows (after its three header lines), split into fields, UTF-8.
std::vector<std::vector<std::string>> package_rows(const std::string& path) {
  Bytes bytes;
  EXPECT_TRUE(read_file(path, bytes)) << path;
  const std::string text = gbk_to_utf8(bytes);
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  for (int line = 0; start < text.size(); ++line) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    if (line >= 3)
      rows.push_back(test::parse_csv_line(std::string_view(text).substr(start, end - start)));
    start = end + 2;
  }
  return rows;
}

// The local files a description links to ("file://" + path, up to the quote).
std::vector<std::string> linked_files(const std::string& description) {
  std::vector<std::string> files;
  for (size_t at = description.find("file://"); at != std::string::npos;
       at = description.find("file://", at + 1)) {
    const size_t from = at + 7;
    files.push_back(description.substr(from, description.find('"', from) - from));
  }
  return files;
}

class GenerationUnderFaults : public ::testing::Test {
protected:
  // A simulator with this catalogue, and a runner whose package goes to path.
  void start(const std::vector<std::string>& faults, const std::string& path) {
    std::vector<std::string> args{"--shops", std::to_string(kShops), "--offers-per-shop",
                                  std::to_string(kOffersPerShop)};
    args.insert(args.end(), faults.begin(), faults.end());
    runner.reset();
    market = test::start_market_with_credentials(std::move(args), state);
    ASSERT_NE(market, nullptr);
    state.set_package_type(5);
    state.set_download_desc_pictures(true);
    state.set_desc_picture_failure_mode(1);
    state.choose_save_path(path);
    runner = test::recording_runner(state, controls, messages,
                                    test::market_gateway(*market, home.path()), clock, reports);
  }

  void run_to_end() {
    ASSERT_TRUE(runner->start_generation());
    ASSERT_TRUE(runner->wait_until_ended(600s));
  }

  RunReport last_report() {
    const std::vector<RunReport> taken = reports.taken();
    EXPECT_FALSE(taken.empty());
    return taken.empty() ? RunReport{} : taken.back();
  }

  test::TempDir dir;
  test::TempDir home;
  std::unique_ptr<test::MarketProcess> market;
  AppState state;
  RunControls controls;
  test::RecordingMessageSink messages;
  test::FixedClock clock;
  test::ReportLog reports;
  std::unique_ptr<GenerationRunner> runner; // last: destroyed (and joined) first
};

TEST_F(GenerationUnderFaults, NothingIsLostAndTheFailedListRunsTheRestAgain) {
  const std::string package = dir.file("shop.csv");
  // The seed decides which requests fail, the same ones every time.
  start({"--seed", "20240501", "--fault-rate", "0.3", "--fault-kinds", "reset,truncate,500"},
        package);
  std::set<std::string> all_ids;
  for (int s = 1; s <= kShops; ++s) {
    for (int k = 1; k <= kOffersPerShop; ++k) {
      char id[32];
      std::snprintf(id, sizeof id, "5201%02d%06d", s, k);
      all_ids.insert(id);
      state.append_row(std::string("标题") + id, "", "http://detail.localhost/offer/x.html", id);
    }
  }
  const std::vector<ItemRow> list = state.rows();
  run_to_end();

  // Every offer is either in the package or in the failed-items list, never both.
  std::set<std::string> packaged;
  for (const std::vector<std::string>& row : package_rows(package)) {
    ASSERT_EQ(row.size(), 48u);
    EXPECT_TRUE(packaged.insert(row[kOfferIdColumnInPackage]).second);
    // Every picture the row names was written, and is not empty.
    const std::string& pictures = row[kPictureColumn];
    EXPECT_FALSE(pictures.empty()) << row[kOfferIdColumnInPackage];
    for (size_t start = 0, end; (end = pictures.find(":1:", start)) != std::string::npos;
         start = pictures.find(":|;", end) + 3) {
      const std::string file = dir.file("shop/" + pictures.substr(start, end - start) + ".tbi");
      EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
    }
    for (const std::string& file : linked_files(row[kDescriptionColumn]))
      EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
  }
  std::vector<ItemRow> failed;
  const std::string failed_path = dir.file("shop-failed.txt");
  if (packaged.size() < all_ids.size()) {
    ASSERT_TRUE(read_list_file(failed_path, failed));
  }
  std::set<std::string> accounted = packaged;
  const std::string log = state.log_text();
  for (const ItemRow& row : failed) {
    EXPECT_TRUE(accounted.insert(row.offer_id).second) << "packaged and failed: " << row.offer_id;
    EXPECT_TRUE(contains(log, "个宝贝 下载失败！接口无应答 宝贝ID：" + row.offer_id + "\r\n"))
        << row.offer_id;
  }
  EXPECT_EQ(accounted, all_ids);
  const RunReport report = last_report();
  EXPECT_EQ(report.total, static_cast<int>(all_ids.size()));
  EXPECT_EQ(report.succeeded, static_cast<int>(packaged.size()));
  EXPECT_EQ(report.failed, static_cast<int>(failed.size()));
  // The seed makes some offers fail for good; none of them is lost silently.
  EXPECT_GT(failed.size(), 0u);
  EXPECT_LT(failed.size(), all_ids.size() / 4);

  // Each failed request was asked again, none more than three times.
  const test::MarketStats stats = market->stats();
  ASSERT_TRUE(stats.valid());
  EXPECT_GT(stats.number("faults"), 0);
  long long asked_again = 0;
  for (const char* host :
       {"gw.localhost", "cbu.localhost", "img.taobao.localhost", "img.cn.localhost"}) {
    for (const auto& [target, count] : stats.targets(host)) {
      EXPECT_LE(count, 3) << host << target;
      asked_again += count > 1 ? 1 : 0;
    }
  }
  EXPECT_GT(asked_again, 0);
  // An offer is failed only after its three requests went unanswered.
  std::map<std::string, long long> api_requests;
  for (const auto& [target, count] : stats.targets("gw.localhost"))
    api_requests[text_between(target, "offerId=", "&")] += count;
  for (const ItemRow& row : failed)
    EXPECT_EQ(api_requests[row.offer_id], 3) << row.offer_id;

  // The failed-items list, run again with the faults gone, completes the work.
  const std::string again = dir.file("again.csv");
  start({}, again);
  state.replace_rows(failed);
  run_to_end();
  EXPECT_EQ(last_report(),
            (RunReport{static_cast<int>(failed.size()), static_cast<int>(failed.size()), 0}));
  std::set<std::string> recovered;
  for (const std::vector<std::string>& row : package_rows(again))
    recovered.insert(row[kOfferIdColumnInPackage]);
  std::set<std::string> failed_ids;
  for (const ItemRow& row : failed)
    failed_ids.insert(row.offer_id);
  EXPECT_EQ(recovered, failed_ids);
  EXPECT_FALSE(std::filesystem::exists(dir.file("again-failed.txt")));
}

} // namespace
} // namespace kestrani
