#include "core/save_path.h"

#include "core/codepage.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

TEST(SplitSavePath, FolderUpToLastSlashAndNameUpToFirstDot) {
  struct Case {
    const char* path;
    const char* folder;
    const char* base;
  };
  const Case cases[] = {
      {"/out/shop.2014.csv", "/out/", "shop"},
      {"/a.b/tool/ruvA1398494405.csv", "/a.b/tool/", "ruvA1398494405"},
      {"/out/.csv", "/out/", ""},
      {"/out/noextension", "/out/", ""},
      {"shop.csv", "", "shop"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SavePathParts parts = split_save_path(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.base_name, c.base) << c.path;
  }
}

TEST(SplitSavePath, ChineseNamesWhoseGbkBytesHoldSlashLikeTrailBytesStayWhole) {
  // 乗 (81 5C) and 億 (83 7C) carry "\\" and "|" as GBK trail bytes; in UTF-8
  // no byte of a multibyte character equals an ASCII separator.
  const std::string path = "/home/me/表格乗/数据億包.csv";
  ASSERT_EQ(utf8_to_gbk("乗"), "\x81\x5C");
  ASSERT_EQ(utf8_to_gbk("億"), "\x83\x7C");
  SavePathParts parts = split_save_path(path);
  EXPECT_EQ(parts.folder, "/home/me/表格乗/");
  EXPECT_EQ(parts.base_name, "数据億包");
}

} // namespace
} // namespace kestrani
