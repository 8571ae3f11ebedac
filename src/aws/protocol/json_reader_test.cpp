/*
 * Checks the refusals of parseObject and the typed reads by their full error texts, so a change of
 * wording fails here as well as a change of behaviour. parseObject runs over a table of bodies,
 * the scalar and list reads share one object with a member for each situation, and objectList gets
 * its own documents to show which element an error names.
 */
#include "aws/protocol/json_reader.h"

#include <gtest/gtest.h>

namespace tv::aws::json {
namespace {

TEST(ParseObjectTest, RejectsBodiesThatAreNoResponseObject) {
  struct Case {
    const char* body;
    const char* error;
  };
  for (const Case& c : {
           // The unclosed list has 20 characters, so the parser reports the end of input at column
           // 21.
           Case{"", "empty response body"},
           Case{"  \n", "empty response body"},
           Case{"<!doctype html><title>502</title>",
                "invalid JSON: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
                "last read: '<'"},
           Case{R"({"clusterArns": ["a")",
                "invalid JSON: parse error at line 1, column 21: syntax error while parsing array - unexpected end of "
                "input; expected ']'"},
           Case{"[]", "the JSON body is not an object"},
           Case{"null", "the JSON body is not an object"},
           Case{R"({"__type": "ThrottlingException", "message": "Rate exceeded"})",
                "the body is an error: ThrottlingException: Rate exceeded"},
       }) {
    auto parsed = parseObject(c.body);
    ASSERT_FALSE(parsed) << c.body;
    EXPECT_EQ(parsed.error().text(), c.error) << c.body;
  }
}

TEST(JsonReaderTest, NullCountsAsAbsentAndWrongTypesFail) {
  Json object = Json::parse(R"({"NextToken": null, "Empty": "", "Count": 5, "Big": 3000000000, "Flag": true,
                                "When": 1797304422.5, "Iso": "2026-12-15T03:29:03Z", "Names": ["a", "b"], "Bad": [1]})");
  // The dereference takes the successful result; the optional inside it then tells an absent
  // member from a present one. "Empty" shows that an empty text counts as present.
  EXPECT_EQ(*optionalString(object, "NextToken"), std::nullopt);
  EXPECT_EQ(*optionalString(object, "Missing"), std::nullopt);
  EXPECT_EQ(*optionalString(object, "Empty"), std::optional<std::string>(""));
  EXPECT_EQ(*optionalInt32(object, "Count"), 5);
  EXPECT_EQ(*optionalBool(object, "Flag"), true);
  EXPECT_TRUE(optionalTimestamp(object, "When")->has_value());
  EXPECT_TRUE(optionalTimestamp(object, "Iso")->has_value());
  EXPECT_EQ(*stringList(object, "Names"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(stringList(object, "NextToken")->empty());

  EXPECT_EQ(optionalString(object, "Count").error().text(), "member \"Count\" is not a string");
  // 3000000000 is a valid integer but exceeds the 32-bit maximum of 2147483647, so the error is
  // about range, not type.
  EXPECT_EQ(optionalInt32(object, "Big").error().text(), "member \"Big\" is out of range");
  EXPECT_EQ(optionalInt32(object, "Empty").error().text(), "member \"Empty\" is not an integer");
  EXPECT_EQ(optionalBool(object, "Count").error().text(), "member \"Count\" is not a boolean");
  // The timestamp parser's own reason follows the member name that optionalTimestamp puts in
  // front.
  EXPECT_EQ(optionalTimestamp(object, "Empty").error().text(), "member \"Empty\": invalid timestamp \"\"");
  EXPECT_EQ(stringList(object, "Bad").error().text(), "element 0 of \"Bad\" is not a string");
  EXPECT_EQ(stringList(object, "Empty").error().text(), "member \"Empty\" is not a list");
  EXPECT_EQ(optionalObject(object, "Names").error().text(), "member \"Names\" is not an object");
}

TEST(JsonReaderTest, ObjectListNamesTheFailingElement) {
  // Fails on an "Id" of the wrong type, and maps an absent or null one to "".
  auto decodeId = [](const Json& element) -> Result<std::string> {
    TV_TRY_ASSIGN(auto id, optionalString(element, "Id"));
    return id.value_or("");
  };
  Json good = Json::parse(R"({"Accounts": [{"Id": "1"}, {"Id": null}]})");
  EXPECT_EQ(*objectList(good, "Accounts", decodeId), (std::vector<std::string>{"1", ""}));

  // The index counts from zero, and the decoder's error is kept behind it.
  Json badElement = Json::parse(R"({"Accounts": [{"Id": "1"}, {"Id": 2}]})");
  EXPECT_EQ(objectList(badElement, "Accounts", decodeId).error().text(),
            "element 1 of \"Accounts\": member \"Id\" is not a string");
  // Null counts as absent for a member but not for a list element: it is refused before decodeId
  // runs.
  Json nullElement = Json::parse(R"({"Accounts": [null]})");
  EXPECT_EQ(objectList(nullElement, "Accounts", decodeId).error().text(), "element 0 of \"Accounts\" is not an object");
}

}  // namespace
}  // namespace tv::aws::json
