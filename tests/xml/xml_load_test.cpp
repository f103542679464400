/*
 * Checks what loading XML text leaves behind: the element table, decoded text, CDATA entries, and
 * an empty tree when the document is refused. Small documents are rows in two tables, one for
 * structure and one for encodings, while large or deep ones are built in code. Ids are given out
 * as elements end, so children have lower ids than their parent, and the last element to end
 * becomes the root. Many expected values rest on that order.
 */
#include "xml/xml_tree.h"

#include "core/codepage.h"
#include "xml_dump.h"

#include <gtest/gtest.h>

namespace kestrani {
namespace {

using test::dump;

// Rows with loads set to false leave tree empty, since the test then expects "root=0" whatever the
// row says. An empty document is different: it loads, and gives "root=0" as its proper result.
struct LoadCase {
  const char* label;
  std::string data;
  bool quote_aware;
  bool loads;
  std::string tree; // dump of the loaded tree; "root=0" for an empty one
};

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, BuildsTheExpectedTree) {
  const LoadCase& c = GetParam();
  SCOPED_TRACE(c.label);
  XmlTree tree;
  ASSERT_TRUE(tree.new_document("stale")); // load must clear whatever was there
  EXPECT_EQ(tree.load(c.data, true, c.quote_aware), c.loads);
  EXPECT_EQ(dump(tree), c.loads ? c.tree : "root=0");
}

// In "<a><b>x</b><c/></a>" b ends first and gets id 1, c gets 2 and a gets 3, hence root=3 with
// children 1 and 2. Without quote awareness the "<" in href="x<y" starts a new piece, which leaves
// the first one without a ">" and fails the load like "<a><b</a>". Elements still open at the end
// are merely dropped, whereas a closing tag that does not match refuses the whole document.
const LoadCase kLoadCases[] = {
    {"empty data", "", false, true, "root=0"},
    {"declaration and blanks only", "<?xml version=\"1.0\"?>\r\n  \t", false, true, "root=0"},
    {"ids in the order elements end", "<a><b>x</b><c/></a>", false, true,
     "root=3 | 1:b^3 'x' | 2:c^3 '' | 3:a^0 '' [1,2]"},
    {"nested ids", "<r><p><q/></p><s>1</s></r>", false, true,
     "root=4 | 1:q^2 '' | 2:p^4 '' [1] | 3:s^4 '1' | 4:r^0 '' [2,3]"},
    {"blank text becomes empty", "<a>\r\n\t <b> x </b>\n</a>", false, true,
     "root=2 | 1:b^2 ' x ' | 2:a^0 '' [1]"},
    {"comments, processing instructions and doctype are skipped",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE a><!-- note --><a>1</a>", false, true,
     "root=1 | 1:a^0 '1'"},
    {"entities stay as written", "<a>x &amp; y &lt;z&gt;</a>", false, true,
     "root=1 | 1:a^0 'x &amp; y &lt;z&gt;'"},
    {"CDATA with a tag inside", "<a><![CDATA[1 < 2 <b>]]></a>", false, true,
     "root=1 | 1:a^0 '1 < 2 <b>'"},
    {"CDATA replaces the whole text around it", "<a>x<![CDATA[inner]]>y</a>", false, true,
     "root=1 | 1:a^0 'inner'"},
    {"two CDATA sections in order", "<r><a><![CDATA[one]]></a><b><![CDATA[two]]></b></r>", false,
     true, "root=3 | 1:a^3 'one' | 2:b^3 'two' | 3:r^0 '' [1,2]"},
    {"blanks around = and a quoted blank", "<a x = \"1 2\"  y =\t'3'/>", false, true,
     "root=1 | 1:a^0 '' {x=1 2} {y='3'}"},
    {"blanks around = inside a quoted value go too", "<a x=\"p = q\"/>", false, true,
     "root=1 | 1:a^0 '' {x=p=q}"},
    {"= inside a value and duplicates kept", "<a k=\"a=b\" k=\"2\"></a>", false, true,
     "root=1 | 1:a^0 '' {k=a=b} {k=2}"},
    {"self-closing with a blank before /", "<r><c /><d x=\"1\" /></r>", false, true,
     "root=3 | 1:c^3 '' | 2:d^3 '' {x=1} | 3:r^0 '' [1,2]"},
    {"quote aware: < inside an attribute", "<a href=\"x<y\">t</a>", true, true,
     "root=1 | 1:a^0 't' {href=x<y}"},
    {"not quote aware: the same document fails", "<a href=\"x<y\">t</a>", false, false, ""},
    {"quote aware: < inside quoted text", "<a>say \"1<2\"</a>", true, true,
     "root=1 | 1:a^0 'say \"1<2\"'"},
    {"mixed content after a closing tag fails", "<a><b>x</b>y</a>", false, false, ""},
    {"text after a self-closing tag is dropped", "<a><b/>dropped</a>", false, true,
     "root=2 | 1:b^2 '' | 2:a^0 '' [1]"},
    {"unclosed outer element is dropped", "<r><a>1</a>", false, true, "root=1 | 1:a^0 '1'"},
    {"two top-level elements: the second is the root", "<a/><b>2</b>", false, true,
     "root=2 | 1:a^0 '' | 2:b^0 '2'"},
    {"mismatched closing tag", "<a></b>", false, false, ""},
    {"closing name is case-sensitive", "<a></A>", false, false, ""},
    {"piece without >", "<a><b</a>", false, false, ""},
    {"closing and self-closing at once", "<a></a/>", false, false, ""},
    {"attribute without =", "<a x></a>", false, false, ""},
    {"closing tag with nothing open", "</a>", false, false, ""},
    {"closing the pseudo-element", "</文件>", false, false, ""},
    {"stray tag in text", "<a>1 < 2</a>", false, false, ""},
    {"Chinese names and text", "<商品><名称>女装</名称></商品>", false, true,
     "root=2 | 1:名称^2 '女装' | 2:商品^0 '' [1]"},
};

INSTANTIATE_TEST_SUITE_P(Documents, LoadTable, ::testing::ValuesIn(kLoadCases));

struct EncodingCase {
  const char* label;
  Bytes data;
  bool utf8_default;
  std::string text; // text of the root after loading
};

class EncodingTable : public ::testing::TestWithParam<EncodingCase> {};

// Reads the text through "@1", by position, so the rows do not depend on the name of the root.
TEST_P(EncodingTable, DecodesToUtf8) {
  const EncodingCase& c = GetParam();
  SCOPED_TRACE(c.label);
  XmlTree tree;
  ASSERT_TRUE(tree.load(c.data, c.utf8_default, true));
  EXPECT_EQ(tree.get_text("@1"), c.text);
}

// Written as byte escapes because the source file itself is UTF-8. Both strings must stay above
// kEncodingCases, which is built from them at start-up in order of definition.
const std::string kGbkZhong = "\xD6\xD0\xCE\xC4"; // "中文" in GBK
const std::string kUtf8Zhong = "中文";

// A declared gb2312, GBK or UTF-8 wins over utf8_default, and so does a byte order mark. The flag
// decides when nothing is declared or the declared encoding is another one: iso-8859-1 is read as
// UTF-8 with the flag on and as GBK with it off. In the repair row, FF and C3 each become one
// U+FFFD, and the y after C3 is kept because it is no continuation byte.
const EncodingCase kEncodingCases[] = {
    {"gb2312 declared", "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>" + kGbkZhong + "</a>",
     false, kUtf8Zhong},
    {"gb2312 declared, utf8_default on",
     "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>" + kGbkZhong + "</a>", true, kUtf8Zhong},
    {"GBK declared in capitals, utf8_default on",
     "<?xml version=\"1.0\" encoding=\"GBK\"?><a>" + kGbkZhong + "</a>", true, kUtf8Zhong},
    {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>" + kUtf8Zhong + "</a>", false,
     kUtf8Zhong},
    {"UTF-8 in capitals without quotes",
     "<?xml version=\"1.0\" ENCODING=UTF-8 ?><a>" + kUtf8Zhong + "</a>", false, kUtf8Zhong},
    {"utf-8 in single quotes", "<?xml version='1.0' encoding='utf-8'?><a>" + kUtf8Zhong + "</a>",
     false, kUtf8Zhong},
    {"undeclared, utf8_default on", "<a>" + kUtf8Zhong + "</a>", true, kUtf8Zhong},
    {"undeclared, utf8_default off", "<a>" + kGbkZhong + "</a>", false, kUtf8Zhong},
    {"other declaration, utf8_default on",
     "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>" + kUtf8Zhong + "</a>", true, kUtf8Zhong},
    {"other declaration, utf8_default off",
     "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>" + kGbkZhong + "</a>", false, kUtf8Zhong},
    {"declaration without ?>", "<?xml encoding=\"gbk\" <a>" + kGbkZhong + "</a>", false,
     kUtf8Zhong},
    {"invalid UTF-8 is repaired", "<?xml encoding=\"utf-8\"?><a>x\xFF\xC3y</a>", false,
     "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
    {"byte order mark", "\xEF\xBB\xBF<a>" + kUtf8Zhong + "</a>", false, kUtf8Zhong},
};

INSTANTIATE_TEST_SUITE_P(Encodings, EncodingTable, ::testing::ValuesIn(kEncodingCases));

TEST(XmlLoad, KeepsTheCdataTableAndAFreshToken) {
  const std::string data = "<r><a><![CDATA[<p>1</p>]]></a><b><![CDATA[]]></b></r>";
  XmlTree tree;
  ASSERT_TRUE(tree.load(data));
  // The token is "@" and five capital letters, which is why the letter check starts at index 1. It
  // must not occur in the data, or it could not be told from the document's own text.
  const std::string token = tree.cdata_token();
  ASSERT_EQ(token.size(), 6u);
  EXPECT_EQ(token[0], '@');
  EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1), std::string::npos) << token;
  EXPECT_EQ(data.find(tree.cdata_token()), std::string::npos);
  // An empty section has its entry too, so the entries match the sections one to one, in document
  // order.
  EXPECT_EQ(tree.cdata_entries(), (std::vector<std::string>{"<p>1</p>", ""}));
  EXPECT_EQ(tree.get_text("r/a"), "<p>1</p>");
  EXPECT_EQ(tree.get_text("r/b"), "");
  tree.clear();
  EXPECT_TRUE(tree.cdata_token().empty());
  EXPECT_TRUE(tree.cdata_entries().empty());
}

TEST(XmlLoad, UnterminatedCdataRunsToTheEndWithoutHarm) {
  XmlTree tree;
  // With no "]]>" to end it, the section swallows the closing tags as plain text, and the load
  // still succeeds.
  EXPECT_TRUE(tree.load("<r><a>1</a><b><![CDATA[open </b></r>"));
  EXPECT_EQ(tree.cdata_entries(), (std::vector<std::string>{"open </b></r>"}));
  // b and r never close: a is the last element that did.
  EXPECT_EQ(tree.root_name(), "a");
}

TEST(XmlLoad, FailedLoadLeavesAnEmptyTree) {
  XmlTree tree;
  // A first load that succeeds, with a CDATA section, gives the failing one something to clear.
  ASSERT_TRUE(tree.load("<a><![CDATA[x]]></a>"));
  EXPECT_FALSE(tree.load("<a><b></a>"));
  EXPECT_EQ(tree.root_id(), 0);
  EXPECT_EQ(tree.table_size(), 0);
  EXPECT_TRUE(tree.cdata_entries().empty());
  // Starts as true so that the false below can come from the call alone.
  bool found = true;
  EXPECT_EQ(tree.root_name(&found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(tree.to_text(), "");
}

// Wraps inner in depth elements named e: nested(2, "x") gives "<e><e>x</e></e>".
std::string nested(size_t depth, std::string_view inner) {
  std::string data;
  for (size_t i = 0; i < depth; ++i)
    data += "<e>";
  data += inner;
  for (size_t i = 0; i < depth; ++i)
    data += "</e>";
  return data;
}

TEST(XmlLoad, NestingUpToTheLimitLoadsAndDeeperIsRefused) {
  XmlTree tree;
  const std::string deepest = nested(XmlTree::kMaxDepth, "x");
  ASSERT_TRUE(tree.load(deepest));
  // The outermost element ends last, so its id equals the depth. The innermost ends first, and the
  // path "@#1" below reaches it by id 1.
  EXPECT_EQ(tree.root_id(), static_cast<int>(XmlTree::kMaxDepth));
  EXPECT_EQ(tree.get_text("@#1"), "x");
  // The text comes back with a gb2312 declaration in front although the input had none.
  EXPECT_EQ(tree.to_text(), R"(<?xml version="1.0" encoding="gb2312"?>)" + deepest);
  // One level past the limit checks the exact edge; 100,000 levels check that far deeper input is
  // refused too, rather than overflowing the stack.
  for (const size_t depth : {XmlTree::kMaxDepth + 1, size_t{100'000}}) {
    EXPECT_FALSE(tree.load(nested(depth, "x"))) << depth;
    EXPECT_EQ(tree.table_size(), 0) << depth;
  }
  // Self-closing elements open nothing: a long flat list is no nesting.
  std::string flat = "<r>";
  for (size_t i = 0; i < 2 * XmlTree::kMaxDepth; ++i)
    flat += "<e/>";
  EXPECT_TRUE(tree.load(flat + "</r>"));
}

TEST(XmlLoad, TreeBuiltVeryDeepNeitherOverflowsNorLosesElements) {
  // The depth limit holds for load, not for trees built element by element, so writing, copying
  // and deleting must cope with this depth as well.
  constexpr int kDepth = 100'000;
  XmlTree tree;
  ASSERT_TRUE(tree.new_document("e"));
  // Parent 0 puts the first added element under the root. The loop then adds 99,999 elements, each
  // inside the one before, for 100,000 with the root.
  int parent = 0;
  for (int i = 1; i < kDepth; ++i) {
    parent = tree.add_element(parent);
    ASSERT_TRUE(tree.set_fields(parent, "e"));
  }
  // An omitted name is left as it is: the innermost element stays "e" and gains the text.
  ASSERT_TRUE(tree.set_fields(parent, std::nullopt, "x"));
  const std::string data = nested(kDepth, "x");
  EXPECT_EQ(tree.to_text(), R"(<?xml version="1.0" encoding="gb2312"?>)" + data);

  // Deleting the root's one child in the copy frees all 99,999 elements below the root. The
  // original keeps its child, so the two share nothing that a deletion can change.
  XmlTree copy = tree;
  EXPECT_TRUE(copy.delete_node("e/e"));
  EXPECT_EQ(copy.free_ids().size(), static_cast<size_t>(kDepth - 1));
  EXPECT_EQ(copy.to_text(), R"(<?xml version="1.0" encoding="gb2312"?><e></e>)");
  EXPECT_EQ(tree.child_count("e"), 1); // the original is untouched
}

// Shapes made to blow a small text up into a huge table (each element or
// attribute a few bytes of text) load whole, in a few times their own bytes,
// as does a real answer of the same size.
TEST(XmlLoad, ShapesThatOnceDwarfedTheirTextLoadWithinSixTimesIt) {
  // A constant known at compile time, so the lambda below can use it without capturing it, and
  // int{kCount} is not rejected as narrowing.
  const size_t kCount = 500'000;
  auto repeated = [](std::string_view open, std::string_view piece, std::string_view close) {
    std::string data(open);
    for (size_t i = 0; i < kCount; ++i)
      data += piece;
    return data + std::string(close);
  };
  std::string offers = "<r>";
  for (size_t i = 0; i < 100'000; ++i)
    offers += "<offer><offerId>60000000" + std::to_string(i) +
              "</offerId><subject>cup</subject><unitPrice>12.5</unitPrice></offer>";
  offers += "</r>";

  struct Shape {
    const char* label;
    std::string data;
    int children;   // of r
    int attributes; // of the last element under r, or of r when it has no children
  };
  const Shape shapes[] = {
      {"empty elements", repeated("<r>", "<a/>", "</r>"), int{kCount}, 0},
      {"empty elements declared gbk",
       repeated("<?xml version=\"1.0\" encoding=\"gbk\"?><r>", "<a/>", "</r>"), int{kCount}, 0},
      {"attributes", repeated("<r", " a=b", "/>"), 0, int{kCount}},
      {"attributes of an open element", repeated("<r", " a=\"b\"", "></r>"), 0, int{kCount}},
      {"empty elements with an attribute", repeated("<r>", "<a b=c/>", "</r>"), int{kCount}, 1},
      {"CDATA sections", repeated("<r>", "<a><![CDATA[]]></a>", "</r>"), int{kCount}, 0},
      {"offers", offers, 100'000, 0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.label);
    XmlTree tree;
    ASSERT_TRUE(tree.load(shape.data, true, true));
    EXPECT_EQ(tree.root_name(), "r");
    EXPECT_EQ(tree.child_count("r"), shape.children);
    // The last child is reached by position, as in "r/@500000"; a shape without children has its
    // attributes on r itself.
    const std::string last = shape.children ? "r/@" + std::to_string(shape.children) : "r";
    EXPECT_EQ(tree.attribute_count(last), shape.attributes);
    if (shape.attributes > 0) {
      std::string value;
      // Shapes with many attributes repeat a=b on r, while the shape with a single one has b=c on
      // each child, so the count tells which name and value to expect.
      EXPECT_TRUE(tree.get_attribute(last, shape.attributes > 1 ? "a" : "b", value));
      EXPECT_EQ(value, shape.attributes > 1 ? "b" : "c");
    }
    // For the empty elements the data is 500,000 times 4 bytes plus 7, or 2,000,007 bytes, so the
    // tree may take 12,000,042. That is about 24 bytes an element, and a new field in the table
    // soon breaks the bound.
    EXPECT_LE(tree.memory_bytes(), 6 * shape.data.size());
  }
}

// The elements inside one that never ends keep parent 0; those inside them
// that did end keep theirs.
TEST(XmlLoad, ElementsInsideUnclosedOnesKeepNoParent) {
  XmlTree tree;
  // Here r, q and s do not end and get no id. a and b keep p as their parent because p ended,
  // while p, c and d sat directly in unclosed elements and have parent 0. d ended last, so it is
  // the root.
  ASSERT_TRUE(tree.load("<r><p><a/><b>1</b></p><q><c/><s><d/>"));
  EXPECT_EQ(dump(tree), "root=5 | 1:a^3 '' | 2:b^3 '1' | 3:p^0 '' [1,2] | 4:c^0 '' | 5:d^0 ''");
}

// Long names, texts and values and an element with more than 127 attributes
// take lengths and counts past one byte.
TEST(XmlLoad, LongNamesTextsAndManyAttributesSurvive) {
  const std::string name(300, 'n');
  // 70,000 is past 65,535 too, so a length kept in two bytes would also fail.
  const std::string text(70'000, 't');
  const std::string value(200, 'v');
  std::string data = "<" + name;
  // One blank before each attribute and double quotes around each value match the way to_text
  // writes them; the comparison at the end needs exactly this form, and it also shows that the
  // attributes keep their order.
  for (int i = 0; i < 200; ++i)
    data += " k" + std::to_string(i) + "=\"" + value + "\"";
  data += ">" + text + "</" + name + ">";
  XmlTree tree;
  ASSERT_TRUE(tree.load(data));
  EXPECT_EQ(tree.root_name(), name);
  EXPECT_EQ(tree.get_text(name), text);
  EXPECT_EQ(tree.attribute_count(name), 200);
  std::string got;
  EXPECT_TRUE(tree.get_attribute(name, "k199", got));
  EXPECT_EQ(got, value);
  EXPECT_EQ(tree.to_text(), R"(<?xml version="1.0" encoding="gb2312"?>)" + data);
}

} // namespace
} // namespace kestrani
