/*
 * Checks XmlTree by element id and by its output: building, editing, deleting, copying, writing as
 * text and as GBK bytes, and memory use. Several tests compare a one-line dump, in which 3:p^6 ''
 * [1,2] is element 3 named p under parent 6, with empty text and children 1 and 2. Loaded elements
 * are numbered as they close, and deleted ids go to a free list that add_element uses before the
 * table grows, so the order of calls decides which ids to expect.
 */
#include "xml/xml_tree.h"

#include "core/file_io.h"
#include "support/temp_dir.h"
#include "xml_dump.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

using test::dump;

// Stands in front of the output whatever the loaded text declared: a document that came in as
// utf-8 still goes out under this line.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="gb2312"?>)";

TEST(XmlTree, NewDocumentRefusesBadNamesAndKeepsTheTree) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<keep>1</keep>"));
  // Refused are an empty name and one that begins with a blank, @ or <. A space further in is
  // accepted below and goes unchanged into both tags.
  for (std::string_view bad : {"", " r", "\tr", "\rr", "\nr", "@r", "<r"}) {
    EXPECT_FALSE(tree.new_document(bad)) << bad;
    EXPECT_EQ(tree.get_text("keep"), "1");
  }
  ASSERT_TRUE(tree.new_document("r x"));
  EXPECT_EQ(dump(tree), "root=1 | 1:r x^0 ''");
  EXPECT_EQ(tree.to_text(), std::string(kDeclaration) + "<r x></r x>");
}

TEST(XmlTree, NodeCheckAndNameTellLiveRootAndDeadIds) {
  XmlTree tree;
  EXPECT_EQ(tree.node_check(0), -1); // empty tree: no root
  EXPECT_EQ(tree.node_name(0), "");
  ASSERT_TRUE(tree.load("<a><b/><c/></a>"));
  // The root answers 0 both for the alias 0 and for its own id 3; other live elements answer 1,
  // and ids that are dead or out of range answer -1.
  EXPECT_EQ(tree.node_check(0), 0);
  EXPECT_EQ(tree.node_check(3), 0);
  EXPECT_EQ(tree.node_check(1), 1);
  EXPECT_EQ(tree.node_check(4), -1);
  EXPECT_EQ(tree.node_check(-1), -1);
  EXPECT_EQ(tree.node_name(0), "a");
  EXPECT_EQ(tree.node_name(2), "c");
  tree.delete_element(1);
  EXPECT_EQ(tree.node_check(1), -1);
  EXPECT_EQ(tree.node_name(1), "");
  EXPECT_FALSE(tree.node_copy(1).has_value());
}

TEST(XmlTree, DeletingPutsTheSubtreeOnTheFreeListDepthFirst) {
  XmlTree tree;
  // x=1 y=2 p=3 z=4 q=5 r=6
  ASSERT_TRUE(tree.load("<r><p><x/><y/></p><q><z/></q></r>"));
  ASSERT_EQ(dump(tree),
            "root=6 | 1:x^3 '' | 2:y^3 '' | 3:p^6 '' [1,2] | 4:z^5 '' | 5:q^6 '' [4] | 6:r^0 '' "
            "[3,5]");
  tree.delete_element(3);
  // The deleted element comes before its children, which follow in order; ids are later taken from
  // the front of this list.
  EXPECT_EQ(tree.free_ids(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(tree.node_copy(0)->children, (std::vector<int>{5}));
  tree.delete_element(6); // the root stays
  tree.delete_element(3); // already dead
  EXPECT_EQ(tree.free_ids(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(tree.table_size(), 6); // the table never shrinks
  EXPECT_EQ(tree.to_text(), std::string(kDeclaration) + "<r><q><z></z></q></r>");
}

TEST(XmlTree, AddElementReusesFreeIdsFirstWithFreshFields) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r><p a=\"1\">t<x/></p></r>")); // x=1 p=2 r=3
  tree.delete_element(2);
  ASSERT_EQ(tree.free_ids(), (std::vector<int>{2, 1}));
  // Parent 0 stands for the root, so the new element gets id 2 from the free list and parent 3.
  // The name, attribute and text of the old p are gone, and id 1 stays dead (1~) until the next
  // call takes it.
  EXPECT_EQ(tree.add_element(0), 2);
  EXPECT_EQ(dump(tree), "root=3 | 1~ | 2:^3 '' | 3:r^0 '' [2]");
  EXPECT_EQ(tree.add_element(2), 1);
  EXPECT_EQ(tree.add_element(2), 4); // free list used up: appended
  EXPECT_EQ(tree.node_copy(2)->children, (std::vector<int>{1, 4}));
  EXPECT_EQ(tree.add_element(99), -1);
  XmlTree empty;
  EXPECT_EQ(empty.add_element(0), -1);
}

TEST(XmlTree, SetFieldsReplacesOnlyWhatIsGiven) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r k=\"v\">old</r>"));
  std::vector<XmlAttribute> attributes{{"a", "1"}, {"b", "2"}};
  // A nullopt or a missing attribute list keeps that field; a given list replaces the old one
  // whole, so k is gone after the second call.
  EXPECT_TRUE(tree.set_fields(0, std::nullopt, "new"));
  EXPECT_EQ(dump(tree), "root=1 | 1:r^0 'new' {k=v}");
  EXPECT_TRUE(tree.set_fields(1, "s", std::nullopt, &attributes));
  attributes[0].value = "changed"; // the tree holds its own copy
  EXPECT_EQ(dump(tree), "root=1 | 1:s^0 'new' {a=1} {b=2}");
  EXPECT_FALSE(tree.set_fields(2, "x"));
}

TEST(XmlTree, CopiesAreIndependent) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r><a>1</a></r>"));
  XmlTree copy = tree;
  ASSERT_TRUE(copy.set_text("r/a", "2"));
  EXPECT_EQ(tree.get_text("r/a"), "1");
  EXPECT_EQ(copy.get_text("r/a"), "2");
}

TEST(XmlTree, SerialisesWithoutEscapingAndWrapsTextWithLessThan) {
  XmlTree tree;
  ASSERT_TRUE(tree.new_document("rsp"));
  ASSERT_TRUE(tree.add_child("rsp", "a", "x &amp; \"y\""));
  // A bare < in the text would be read back as markup, so this text goes out in CDATA, while the
  // &amp; above is written as it stands.
  ASSERT_TRUE(tree.add_child("rsp", "desc", "<p>1</p>"));
  ASSERT_TRUE(tree.add_child("rsp", "empty", ""));
  ASSERT_TRUE(tree.add_attribute("rsp/a", "k", "v 1"));
  ASSERT_TRUE(tree.add_attribute("rsp/a", "k", "2"));
  EXPECT_EQ(tree.to_text(), std::string(kDeclaration) +
                                "<rsp><a k=\"v 1\" k=\"2\">x &amp; \"y\"</a>"
                                "<desc><![CDATA[<p>1</p>]]></desc><empty></empty></rsp>");
}

TEST(XmlTree, RoundTripThroughGbkBytesKeepsTheTree) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<?xml version=\"1.0\" encoding=\"utf-8\"?><商品 编号=\"7\">"
                        "<名称>女装 &amp; 童装</名称><desc><![CDATA[<img src=\"a.jpg\">]]></desc>"
                        "</商品>",
                        true, true));
  const Bytes bytes = tree.to_bytes();
  EXPECT_NE(bytes.find("\xC5\xAE\xD7\xB0"), Bytes::npos); // 女装 in GBK
  EXPECT_EQ(bytes.find("女装"), Bytes::npos);
  XmlTree again;
  ASSERT_TRUE(again.load(bytes, true, true)); // declared gb2312: decoded from GBK
  EXPECT_EQ(dump(again), dump(tree));
  EXPECT_EQ(again.get_text("商品/desc"), "<img src=\"a.jpg\">");
}

TEST(XmlTree, EmptyTreeAndEmptyRootNameSerialiseToNothing) {
  XmlTree tree;
  EXPECT_EQ(tree.to_text(), "");
  EXPECT_EQ(tree.to_bytes(), "");
  ASSERT_TRUE(tree.load("<>x</ >"));
  EXPECT_EQ(tree.root_id(), 1);
  // An empty result therefore does not prove that the tree is empty: here there is a root with id
  // 1.
  EXPECT_EQ(tree.to_text(), "");
}

TEST(XmlTree, SaveToFileWritesTheGbkBytes) {
  test::TempDir dir;
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r>中</r>", true));
  ASSERT_TRUE(tree.save_to_file(dir.file("out.xml")));
  Bytes written;
  ASSERT_TRUE(read_file(dir.file("out.xml"), written));
  EXPECT_EQ(written, std::string(kDeclaration) + "<r>\xD6\xD0</r>");
  EXPECT_FALSE(tree.save_to_file(dir.file("missing/out.xml")));
}

// Children added in turns to several parents, loaded or new, stay in order,
// and a deletion in between leaves the rest in place.
TEST(XmlTree, ChildrenAddedInTurnsKeepTheirOrder) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r><a><x/></a><b/></r>")); // x=1 a=2 b=3 r=4
  std::vector<int> expected_a{1};
  std::vector<int> expected_b;
  for (int i = 0; i < 1000; ++i) {
    const int parent = i % 2 == 0 ? 2 : 3;
    const int id = tree.add_element(parent);
    ASSERT_GT(id, 0);
    (parent == 2 ? expected_a : expected_b).push_back(id);
    if (i == 500) {
      // Index 10 is the child added in round 18, with id 23. Round 501 takes that id again for a
      // child of b, so the ids in b no longer rise and a sort by id would give the wrong order. In
      // the end a holds 1 + 500 - 1 = 500 children, and b 500.
      tree.delete_element(expected_a[10]);
      expected_a.erase(expected_a.begin() + 10);
    }
  }
  EXPECT_EQ(tree.node_copy(2)->children, expected_a);
  EXPECT_EQ(tree.node_copy(3)->children, expected_b);
  EXPECT_EQ(tree.child_count("r/a"), static_cast<int>(expected_a.size()));
  EXPECT_EQ(tree.resolve("r/b/@500"), expected_b.back());
  EXPECT_EQ(tree.node_copy(expected_b.back())->parent, 3);
}

// Edits write an element's entry anew; what they leave behind is gathered up,
// so a tree edited many times takes no more room than its content needs.
TEST(XmlTree, ManyEditsKeepTheTreeSmall) {
  XmlTree tree;
  ASSERT_TRUE(tree.load("<r><a k=\"v\">first</a><b>keep</b></r>"));
  const size_t loaded = tree.memory_bytes();
  std::string text;
  for (int i = 0; i < 5'000; ++i) {
    // The letter and the number make the text differ from the round before, so no call writes what
    // is already there.
    text = std::string(1000, static_cast<char>('a' + i % 26)) + std::to_string(i);
    ASSERT_TRUE(tree.set_text("r/a", text));
    ASSERT_TRUE(tree.set_attribute("r/a", "k", std::to_string(i)));
    ASSERT_GT(tree.add_element(0), 0);
  }
  EXPECT_EQ(tree.get_text("r/a"), text);
  std::string value;
  EXPECT_TRUE(tree.get_attribute("r/a", "k", value));
  EXPECT_EQ(value, "4999");
  EXPECT_EQ(tree.get_text("r/b"), "keep");
  EXPECT_EQ(tree.child_count("r"), 5'002);
  // 10,000 rewrites of a 1 KB entry would be 10 MB kept; the 5,000 new
  // elements need about 12 bytes each, their ids 4 and some room to grow.
  EXPECT_LT(tree.memory_bytes(), loaded + 500'000);
}

} // namespace
} // namespace kestrani
