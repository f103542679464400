/*
 * Checks how XmlTree turns a path into an element, and how the calls that take a path read or edit
 * what it finds. A table of paths runs against one fixed document, loaded anew for each row; the
 * other tests build their own trees, so no state passes between them. The expected ids rest on the
 * loader numbering elements as they close, children before their parent, so a change to kDocument
 * means working out the table again.
 */
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

// Ids: a=1 range=2,3,4 list=5 b=6 (empty name)=7 rsp=8.
constexpr std::string_view kDocument =
    "<rsp><a>1</a><list><range>r1</range><range>r2</range><range>r3</range></list>"
    "<b x=\"1\" x=\"2\" y=\"3\">t</b><>e</ ></rsp>";

struct PathCase {
  std::string_view path;
  int id; // -1: not found
};

class PathTable : public ::testing::TestWithParam<PathCase> {
protected:
  void SetUp() override { ASSERT_TRUE(tree_.load(kDocument)); }
  XmlTree tree_;
};

TEST_P(PathTable, ResolvesToTheExpectedElement) {
  const PathCase& c = GetParam();
  EXPECT_EQ(tree_.resolve(c.path), c.id) << c.path;
  // Starts as the opposite of the expected answer, so the check fails if child_count leaves the
  // flag unwritten: for "rsp/a" it starts false and must become true.
  bool found = c.id < 0;
  tree_.child_count(c.path, &found);
  EXPECT_EQ(found, c.id >= 0) << c.path;
}

// Names match by exact case and pick the first child so named; @n counts children from 1. @#n
// takes an id from the whole tree, 0 being the root, and later steps go on from there: in "@#5/@2"
// id 5 is the list and its second child is id 3. "rsp//x" fails because the empty step reaches id
// 7, which has no child x.
const PathCase kPathCases[] = {
    {"rsp", 8},
    {"rsp/a", 1},
    {"@1", 8},
    {"@1/a", 1},
    {"@2", -1},
    {"RSP/a", -1},
    {"rsp/A", -1},
    {"rsp/list/range", 2},
    {"rsp/list/@1", 2},
    {"rsp/list/@3", 4},
    {"rsp/list/@0", -1},
    {"rsp/list/@4", -1},
    {"rsp/list/@-1", -1},
    {"rsp/list/@x", -1},
    {"@", -1},
    {"rsp/@", -1},
    {"@#0", 8},
    {"@#3", 3},
    {"@#8", 8},
    {"@#9", -1},
    {"@#00", -1},
    {"@#", -1},
    {"@#-1", -1},
    {"@#99999999999999", -1},
    {"rsp/a/@#5/range", 2}, // "@#" ignores where it stands
    {"@#5/@2", 3},
    {"", -1},
    {"rsp/", 8}, // a trailing "/" adds no step
    {"rsp/list/", 5},
    {"/rsp", -1}, // leading empty step: the root's name is not empty
    {"rsp//", 7}, // the empty step finds the child with the empty name
    {"rsp//x", -1},
    {"rsp/a/missing", -1},
    {"rsp/a/@1", -1},
};

INSTANTIATE_TEST_SUITE_P(Paths, PathTable, ::testing::ValuesIn(kPathCases));

TEST(XmlPath, EmptyTreeFindsNothing) {
  XmlTree tree;
  for (std::string_view path : {"@1", "@#0", "", "a", "/"}) {
    EXPECT_EQ(tree.get_text(path), "") << path;
    bool found = true;
    EXPECT_EQ(tree.child_count(path, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(tree.delete_node(path));
  }
}

TEST(XmlPath, AtOneIsTheRootEvenWithASecondTopLevelElement) {
  XmlTree tree;
  // Ids run x=1, first=2, x=3, second=4, and the last top-level element becomes the root, so @1/x
  // reads 2 while @#1 still reads the 1 inside first.
  ASSERT_TRUE(tree.load("<first><x>1</x></first><second><x>2</x></second>"));
  EXPECT_EQ(tree.get_text("@1/x"), "2");
  EXPECT_EQ(tree.get_text("first/x"), "");
  EXPECT_EQ(tree.resolve("@2"), -1);
  EXPECT_EQ(tree.get_text("@#1"), "1"); // the dropped top level is still reachable by id
}

TEST(XmlPath, WalksRepeatedElementsByDeletingThem) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<rsp><priceRanges><range>10</range><range>20</range>"
                        "<range>30</range></priceRanges><tail/></rsp>"));
  const std::string path = "rsp/priceRanges/range";
  EXPECT_EQ(tree.child_count("rsp/priceRanges"), 3);
  std::vector<std::string> seen;
  // The path means the first range that is left, so each deletion lets the next one answer: 10
  // goes, then 20, then 30, without an index.
  for (int i = 0; i < 3; ++i) {
    seen.push_back(tree.get_text(path));
    EXPECT_TRUE(tree.delete_node(path));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_EQ(tree.get_text(path), "");
  EXPECT_FALSE(tree.delete_node(path));
  EXPECT_EQ(tree.child_count("rsp/priceRanges"), 0);
  std::vector<std::string> names;
  EXPECT_TRUE(tree.child_names("rsp", names));
  EXPECT_EQ(names, (std::vector<std::string>{"priceRanges", "tail"}));
}

TEST(XmlPath, DeletedIdsResolveToNothingAndOrderStays) {
  XmlTree tree;
  ASSERT_TRUE(tree.load(kDocument));
  EXPECT_TRUE(tree.delete_node("rsp/list/@2"));
  EXPECT_EQ(tree.resolve("@#3"), -1);
  std::vector<std::string> texts;
  // Positions close up after a deletion but ids do not shift: the count is now 2, and @2 means r3,
  // which keeps id 4.
  for (int i = 1; i <= tree.child_count("rsp/list"); ++i)
    texts.push_back(tree.get_text("rsp/list/@" + std::to_string(i)));
  EXPECT_EQ(texts, (std::vector<std::string>{"r1", "r3"}));
}

TEST(XmlPath, DeletingTheRootRemovesNothingButSucceeds) {
  XmlTree tree;
  ASSERT_TRUE(tree.load(kDocument));
  const std::string before = tree.to_text();
  // True tells that the path was found, not that something was removed; the unchanged text and the
  // empty free list show that the root stayed.
  EXPECT_TRUE(tree.delete_node("rsp"));
  EXPECT_TRUE(tree.delete_node("@#0"));
  EXPECT_EQ(tree.to_text(), before);
  EXPECT_TRUE(tree.free_ids().empty());
}

TEST(XmlPath, ReadsNamesAndAttributes) {
  XmlTree tree;
  ASSERT_TRUE(tree.load(kDocument));
  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(tree.child_names("rsp", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "list", "b", ""}));
  EXPECT_FALSE(tree.child_names("nope", names));
  EXPECT_TRUE(names.empty());

  bool found = false;
  EXPECT_EQ(tree.attribute_count("rsp/b", &found), 3);
  EXPECT_TRUE(found);
  EXPECT_EQ(tree.attribute_count("nope", &found), 0);
  EXPECT_FALSE(found);
  EXPECT_TRUE(tree.attribute_names("rsp/b", names));
  EXPECT_EQ(names, (std::vector<std::string>{"x", "x", "y"}));

  std::string value = "untouched";
  EXPECT_TRUE(tree.get_attribute("rsp/b", "x", value));
  EXPECT_EQ(value, "1"); // the first of duplicates
  // A failed lookup leaves the value as it was, whereas the name lists above are cleared even when
  // the path is not found.
  value = "untouched";
  EXPECT_FALSE(tree.get_attribute("rsp/b", "X", value));
  EXPECT_FALSE(tree.get_attribute("nope", "x", value));
  EXPECT_EQ(value, "untouched");
}

TEST(XmlPath, EditsAttributesFirstOfTheirName) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r x=\"1\" x=\"2\" y=\"3\"/>"));
  EXPECT_TRUE(tree.set_attribute("r", "x", "9"));
  EXPECT_FALSE(tree.set_attribute("r", "z", "9")); // never adds
  EXPECT_TRUE(tree.rename_attribute("r", "y", "w"));
  EXPECT_FALSE(tree.rename_attribute("r", "y", "v"));
  // Takes away the x that was set to 9 above, since it comes first; the x with 2 stays.
  EXPECT_TRUE(tree.delete_attribute("r", "x"));
  EXPECT_FALSE(tree.delete_attribute("r", "q"));
  EXPECT_TRUE(tree.add_attribute("r", "w", "4")); // duplicates allowed
  EXPECT_EQ(tree.to_text(), R"(<?xml version="1.0" encoding="gb2312"?><r x="2" w="3" w="4"></r>)");
}

TEST(XmlPath, EditsElements) {
  XmlTree tree;
  ASSERT_TRUE(tree.new_document("r"));
  EXPECT_TRUE(tree.add_child("r", "a", "1"));
  EXPECT_TRUE(tree.add_child("r", "a", "2"));
  EXPECT_TRUE(tree.set_text("r/a", "one"));
  EXPECT_TRUE(tree.set_name("r/@2", "b"));
  EXPECT_TRUE(tree.add_child("r/b", "c", ""));
  EXPECT_EQ(tree.to_text(),
            R"(<?xml version="1.0" encoding="gb2312"?><r><a>one</a><b>2<c></c></b></r>)");
}

TEST(XmlPath, NotFoundChangesNothing) {
  XmlTree tree;
  ASSERT_TRUE(tree.load(kDocument));
  const std::string before = tree.to_text();
  const std::string path = "rsp/missing";
  EXPECT_FALSE(tree.add_child(path, "n", "t"));
  EXPECT_FALSE(tree.add_attribute(path, "n", "v"));
  EXPECT_FALSE(tree.set_name(path, "n"));
  EXPECT_FALSE(tree.set_text(path, "t"));
  EXPECT_FALSE(tree.set_attribute(path, "x", "v"));
  EXPECT_FALSE(tree.rename_attribute(path, "x", "n"));
  EXPECT_FALSE(tree.delete_attribute(path, "x"));
  EXPECT_FALSE(tree.delete_node(path));
  EXPECT_EQ(tree.to_text(), before);
  // Still 8 entries, so the refused add_child left no unused element behind, which the text alone
  // would not show.
  EXPECT_EQ(tree.table_size(), 8);
}

} // namespace
} // namespace kestrani
