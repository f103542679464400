// The demo's folder, its home folder pointing at the simulator, and the one
// call that starts both.
#include "shell/demo_home.h"

#include "shell/endpoints.h"
#include "shell/home_folder.h"
#include "support/market_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kestrani {
namespace {

void expect_points_at(const Endpoints& e, int port) {
  const std::string p = ":" + std::to_string(port);
  EXPECT_EQ(e.config_server_base, "http://config.localhost" + p);
  EXPECT_EQ(e.api_gateway_host, "gw.localhost" + p);
  EXPECT_EQ(e.offer_detail_host, "detail.localhost" + p);
  EXPECT_EQ(e.tmall_detail_host, "detail.tmall.localhost" + p);
  EXPECT_EQ(e.taobao_item_host, "item.taobao.localhost" + p);
  EXPECT_EQ(e.news_page_address, "http://market.localhost" + p + "/");
  EXPECT_EQ(e.help_page_address, "http://market.localhost" + p + "/");
  EXPECT_EQ(e.support_contact_address, "http://market.localhost" + p + "/");
  // The head counts do not depend on the port. They are expected to stay at 3 and 4 however the
  // endpoints were made.
  EXPECT_EQ(e.key_head_count, 3);
  EXPECT_EQ(e.secret_head_count, 4);
}

TEST(DemoHome, PointsEveryEndpointAtThePort) {
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(prepare_demo_home(dir.path(), 23456, &error)) << error;
  const std::string home = demo_home_path(dir.path());
  EXPECT_EQ(home, dir.path() + "/home");
  // A missing endpoints file loads as the defaults without an error, so the file is asserted to
  // exist before it is read. The port 23456 also differs from the default 18688, so defaults could
  // not pass for values that were written.
  const std::string file = endpoints_file_path(home);
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  expect_points_at(load_endpoints(file), 23456);
  EXPECT_EQ(demo_shop_address(23456), "http://putong.shop.localhost:23456/");
}

TEST(DemoHome, FailsWithAnErrorWhenTheHomeCannotBeMade) {
  test::TempDir dir;
  // The unnamed stream is destroyed at the end of the statement, so the file is on disk before the
  // next call. A regular file under the name "home" keeps a folder from being made there whatever
  // the user's permissions are.
  std::ofstream(dir.file("home")) << "a file where the home folder goes";
  std::string error;
  EXPECT_FALSE(prepare_demo_home(dir.path(), 23456, &error));
  EXPECT_FALSE(error.empty());
}

TEST(DemoFolderTest, IsMadeWhenNewAndRefusedWhenTakenOrAFile) {
  test::TempDir dir;
  std::string folder;
  std::string error;
  // Neither a nor b exists yet, so both levels have to be made. The folder comes back without the
  // trailing slash that was passed in, and the next expectation relies on that.
  EXPECT_EQ(make_demo_folder(dir.file("a/b/"), folder, &error), DemoFolder::ready) << error;
  EXPECT_EQ(folder, dir.file("a/b"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Empty still: usable again.
  EXPECT_EQ(make_demo_folder(dir.file("a/b"), folder, &error), DemoFolder::ready) << error;

  // This one file serves the three refusals below: it makes a/b not empty, it is itself a path
  // that is not a folder, and it blocks a/b/x/y, since nothing can be created beneath a regular
  // file.
  std::ofstream(dir.file("a/b/x")) << "x";
  EXPECT_EQ(make_demo_folder(dir.file("a/b"), folder, &error), DemoFolder::not_empty);
  EXPECT_EQ(error, "the demo folder " + dir.file("a/b") + " is not empty");
  EXPECT_EQ(make_demo_folder(dir.file("a/b/x"), folder, &error), DemoFolder::not_a_folder);
  EXPECT_EQ(error, dir.file("a/b/x") + " is not a folder");
  EXPECT_EQ(make_demo_folder(dir.file("a/b/x/y"), folder, &error), DemoFolder::cannot_create);
  EXPECT_EQ(error, "cannot create the demo folder " + dir.file("a/b/x/y"));
}

TEST(DemoFolderTest, NewNamesCarryTheTimeAndNeverReuseAFolder) {
  test::TempDir dir;
  const std::string first = new_demo_folder(dir.path());
  const std::string name = std::filesystem::path(first).filename().string();
  EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.path());
  // The digits depend on the clock, so the length is compared and not the text: 5 characters for
  // "demo-", 8 for the date, 1 for the dash and 6 for the time make 20.
  ASSERT_EQ(name.size(), std::string("demo-20240501-093000").size()) << name;
  EXPECT_EQ(name.rfind("demo-", 0), 0u);
  // The second call may fall within the same second, when the time alone would give the same name
  // again. Making the first folder marks that name as taken, so the second has to differ.
  std::filesystem::create_directory(first);
  const std::string second = new_demo_folder(dir.path());
  EXPECT_NE(second, first);
  // Choosing a name creates nothing: the caller still has to make the folder.
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(DemoMarketTest, StartsTheSimulatorAndAHomeThatPointsAtIt) {
  test::TempDir dir;
  DemoMarket demo;
  std::string error;
  ASSERT_TRUE(demo.start(dir.path(), &error)) << error;
  ASSERT_TRUE(demo.running());
  // The port is copied while the simulator runs, because the request after stop() still needs to
  // know where it used to listen.
  const int port = demo.port();
  ASSERT_GT(port, 0);
  EXPECT_EQ(demo.folder(), dir.path());
  EXPECT_EQ(demo.home(), dir.path() + "/home");
  EXPECT_EQ(demo.log_file(), dir.path() + "/market.log");
  EXPECT_TRUE(std::filesystem::exists(demo.log_file()));

  // The home's endpoints reach the running simulator.
  const Endpoints endpoints = load_endpoints(endpoints_file_path(demo.home()));
  // The port is not known before the start, so the saved addresses are compared with the one the
  // simulator reported. This shows that the home was written for this run.
  expect_points_at(endpoints, port);
  int status = 0;
  const std::string index = test::loopback_request(port, "GET", "market.localhost", "/", &status);
  EXPECT_EQ(status, 200);
  EXPECT_NE(index.find(kDemoShopHost), std::string::npos);

  EXPECT_EQ(demo.stop(), 0);
  EXPECT_FALSE(demo.running());
  // An empty reply means that nothing answers on the old port any more, which checks the stop from
  // outside and not just by what running() says.
  EXPECT_EQ(test::loopback_request(port, "GET", "market.localhost", "/", &status), "");
}

TEST(DemoMarketTest, AMissingBinaryIsReportedAndNothingIsPrepared) {
  test::TempDir dir;
  DemoMarket demo;
  std::string error;
  // An empty path stands for a simulator that was not found. The message then names the program
  // and the places searched, and the folder must stay empty, without even a log file.
  EXPECT_FALSE(demo.start_binary("", dir.path(), &error));
  EXPECT_NE(error.find("kestrani-market was not found beside "), std::string::npos) << error;
  EXPECT_NE(error.find("in the build or on $PATH"), std::string::npos) << error;
  EXPECT_FALSE(demo.running());
  EXPECT_TRUE(demo.home().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // A path that is given but does not exist fails differently: the message carries the path and
  // the system's own text for the error.
  const std::string missing = dir.file("bin/kestrani-market");
  EXPECT_FALSE(demo.start_binary(missing, dir.path(), &error));
  EXPECT_EQ(error, "cannot start " + missing + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir.file("home")));
}

TEST(DemoMarketTest, AHomeThatCannotBeMadeStopsTheSimulatorItStarted) {
  test::TempDir dir;
  std::ofstream(dir.file("home")) << "a file where the home folder goes";
  DemoMarket demo;
  std::string error;
  // The file named "home" does not hinder the simulator, only the home folder. The start therefore
  // fails halfway and has to undo the half that worked.
  EXPECT_FALSE(demo.start(dir.path(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(demo.running());
  EXPECT_TRUE(demo.home().empty());
  // MarketLauncher gives -1 from stop() when no program ever ran, so a 0 tells this case apart
  // from a start that failed before the simulator was launched.
  EXPECT_EQ(demo.stop(), 0); // it was started, then stopped cleanly
}

} // namespace
} // namespace kestrani
