/*
 * Checks where the market's addresses come from and how the home folder is chosen. Loading starts
 * from the default endpoints and replaces those the ini file names, so a missing file or key is no
 * failure; saving writes a file that loads back the same values. The files live in a temporary
 * folder of each test. The test of the home folder's choice sets environment variables, which
 * belong to the whole process, and unsets them as it goes.
 */
#include "shell/endpoints.h"
#include "shell/home_folder.h"

#include "core/ini_file.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(Endpoints, MissingFileOrKeysKeepTheDefaults) {
  test::TempDir dir;
  Endpoints none = load_endpoints(dir.file("missing.ini"));
  EXPECT_EQ(none.config_server_base, "http://config.localhost:18688");
  EXPECT_EQ(none.api_gateway_host, "gw.localhost:18688");
  EXPECT_EQ(none.key_head_count, 3);
  EXPECT_EQ(none.secret_head_count, 4);

  const std::string path = dir.file("endpoints.ini");
  // Section and key are written in lower case and the value has blanks around it. It must still be
  // found, and come back as "gw.example:81".
  ASSERT_TRUE(write_profile_value(path, "endpoints", "apigatewayhost", " gw.example:81 "));
  // Zero is a value of its own and does not mean unset: the count becomes 0 and does not fall back
  // to 3.
  ASSERT_TRUE(write_profile_value(path, "ENDPOINTS", "KeyHeadCount", "0"));
  ASSERT_TRUE(write_profile_value(path, "ENDPOINTS", "SecretHeadCount", "many"));
  Endpoints some = load_endpoints(path);
  EXPECT_EQ(some.api_gateway_host, "gw.example:81");
  EXPECT_EQ(some.key_head_count, 0);
  EXPECT_EQ(some.secret_head_count, 0); // not a number counts as 0
  EXPECT_EQ(some.offer_detail_host, "detail.localhost:18688");
}

TEST(Endpoints, DefaultsNameTheMarketOnItsPortForEveryAddress) {
  struct Case {
    // A pointer to a member lets one table row check the same field in two objects, the defaults
    // and the endpoints for another port. A new address field needs a row here to be covered.
    std::string Endpoints::*field;
    const char* on_default_port;
    const char* on_port_40123;
  };
  const Case cases[] = {
      {&Endpoints::config_server_base, "http://config.localhost:18688",
       "http://config.localhost:40123"},
      {&Endpoints::api_gateway_host, "gw.localhost:18688", "gw.localhost:40123"},
      {&Endpoints::offer_detail_host, "detail.localhost:18688", "detail.localhost:40123"},
      {&Endpoints::tmall_detail_host, "detail.tmall.localhost:18688",
       "detail.tmall.localhost:40123"},
      {&Endpoints::taobao_item_host, "item.taobao.localhost:18688", "item.taobao.localhost:40123"},
      {&Endpoints::news_page_address, "http://market.localhost:18688/",
       "http://market.localhost:40123/"},
      {&Endpoints::help_page_address, "http://market.localhost:18688/",
       "http://market.localhost:40123/"},
      {&Endpoints::support_contact_address, "http://market.localhost:18688/",
       "http://market.localhost:40123/"},
  };
  const Endpoints defaults;
  const Endpoints other = Endpoints::for_local_market(40123);
  for (const Case& c : cases) {
    EXPECT_EQ(defaults.*c.field, c.on_default_port);
    EXPECT_EQ(other.*c.field, c.on_port_40123);
  }
  // The table holds string fields only, so the two integer counts are checked apart from it.
  for (const Endpoints& e : {defaults, other}) {
    EXPECT_EQ(e.key_head_count, 3);
    EXPECT_EQ(e.secret_head_count, 4);
  }
}

TEST(Endpoints, SavedEndpointsLoadBackAndCreateTheOptionsFolder) {
  test::TempDir dir;
  // The temporary folder is new and has no options folder yet, so saving has to create it before
  // it can write the file.
  const std::string path = endpoints_file_path(dir.path());
  Endpoints e = Endpoints::for_local_market(40123);
  // The default is 4. A changed count shows that the value was read from the file and did not come
  // from the defaults.
  e.secret_head_count = 2;
  ASSERT_TRUE(save_endpoints(e, path));
  Endpoints back = load_endpoints(path);
  EXPECT_EQ(back.config_server_base, "http://config.localhost:40123");
  EXPECT_EQ(back.taobao_item_host, "item.taobao.localhost:40123");
  EXPECT_EQ(back.secret_head_count, 2);
}

TEST(HomeFolder, CommandLineThenEnvironmentThenXdgDataHome) {
  test::TempDir dir;
  ::setenv("KESTRANI_HOME", (dir.path() + "/env/").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir.path() + "/xdg").c_str(), 1);
  // All three sources are set at first and then removed from the strongest down, so each line
  // shows which one wins among those left. The command line and KESTRANI_HOME name the home
  // itself, less a trailing slash, while XDG_DATA_HOME names a parent that gets "/kestrani" added.
  EXPECT_EQ(resolve_home_folder(dir.path() + "/cli/"), dir.path() + "/cli");
  EXPECT_EQ(resolve_home_folder(), dir.path() + "/env");
  ::unsetenv("KESTRANI_HOME");
  EXPECT_EQ(resolve_home_folder(), dir.path() + "/xdg/kestrani");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(options_file_path("/h"), "/h/options/options.ini");
}

TEST(HomeFolder, EnsureCreatesAndRejectsWhatIsNotAFolder) {
  test::TempDir dir;
  EXPECT_TRUE(ensure_home_folder(dir.file("a/b")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));
  std::string error;
  {
    std::FILE* f = std::fopen(dir.file("file").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_FALSE(ensure_home_folder(dir.file("file"), &error));
  EXPECT_NE(error.find("file"), std::string::npos);
}

} // namespace
} // namespace kestrani
