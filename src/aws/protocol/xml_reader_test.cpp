/*
 * Checks how a response body is accepted or refused and how elements are looked up in an accepted
 * one. The first test feeds Document::parse bodies it must refuse and compares the whole error
 * text, so a change of wording fails it too. The second parses one document with prefixed and
 * plain names and runs the lookups on its root.
 */
#include "aws/protocol/xml_reader.h"

#include <gtest/gtest.h>

namespace tv::aws::xml {
namespace {

TEST(XmlDocumentTest, RejectsBodiesThatAreNoResponseDocument) {
  struct Case {
    const char* body;
    const char* error;
  };
  for (const Case& c : {
           // Offsets count from the start of the body: the unclosed document has 37 characters and
           // is reported at the last, 36, the 14-character JSON text at its end.
           Case{"", "empty response body"},
           Case{"<DescribeRegionsResponse><regionInfo>", "invalid XML: Start-end tags mismatch at offset 36"},
           Case{"{\"json\": true}", "invalid XML: No document element found at offset 14"},
           Case{"<Error><Code>InternalError</Code><Message>We encountered an internal error.</Message></Error>",
                "the body is an error: InternalError: We encountered an internal error."},
           Case{"<ErrorResponse><Error><Code>Throttling</Code><Message>Rate exceeded</Message></Error></ErrorResponse>",
                "the body is an error: Throttling: Rate exceeded"},
           Case{"<Response><Errors><Error><Code>Unavailable</Code><Message>m</Message></Error></Errors></Response>",
                "the body is an error: Unavailable: m"},
       }) {
    auto parsed = Document::parse(c.body);
    ASSERT_FALSE(parsed) << c.body;
    EXPECT_EQ(parsed.error().text(), c.error) << c.body;
  }
}

TEST(XmlReaderTest, MatchesLocalNamesAnywhereAmongSiblings) {
  // The root and its first child carry a prefix and the others none, yet both kinds are found by
  // local name.
  auto document = Document::parse(
      "<?xml version=\"1.0\"?>\n<a:Root xmlns:a=\"urn:x\"><a:first>1</a:first><other/><Item> x </Item><Item/>"
      "<Item>3</Item><Flag>true</Flag><Bad>yes</Bad><When>2026-12-15T03:29:03Z</When></a:Root>");
  ASSERT_TRUE(document) << document.error().text();
  pugi::xml_node root = document->root();
  EXPECT_EQ(localName(root), "Root");
  EXPECT_EQ(childText(root, "first"), "1");
  EXPECT_EQ(childText(root, "other"), "");
  // A missing element differs from an empty one, which gave an empty string above.
  EXPECT_EQ(childText(root, "missing"), std::nullopt);
  std::vector<std::string> items;
  // The visitor reads the node's raw text, so the blanks around x survive here, while childText
  // below strips them.
  forEachChild(root, "Item", [&](pugi::xml_node item) { items.push_back(item.text().get()); });
  EXPECT_EQ(items, (std::vector<std::string>{" x ", "", "3"}));
  EXPECT_EQ(childText(root, "Item"), "x");
  EXPECT_EQ(*childBool(root, "Flag"), true);
  EXPECT_EQ(childBool(root, "Bad").error().text(), "element \"Bad\" is not a boolean: \"yes\"");
  EXPECT_TRUE(childTimestamp(root, "When")->has_value());
  // Several Items exist; the first is read, and its text is trimmed before it is quoted.
  EXPECT_EQ(childTimestamp(root, "Item").error().text(), "element \"Item\": invalid timestamp \"x\"");
}

}  // namespace
}  // namespace tv::aws::xml
