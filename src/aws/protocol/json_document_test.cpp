#include "aws/protocol/json_document.h"

#include <gtest/gtest.h>

#include "aws/http/http_client.h"
#include "aws/protocol/error_parser.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::json {
namespace {

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

TEST(JsonDocument, NestingIsLimitedBeforeAnythingDeeperIsBuilt) {
  for (const auto& text : {nestedArrays(kMaxDepth), nestedObjects(kMaxDepth)}) {
    auto at_limit = parseDocument(text);
    ASSERT_TRUE(at_limit) << at_limit.error().reason;
  }

  // The found case: an SSO cache file with 200,000 nested arrays in an extra member.
  for (const auto& text : {nestedArrays(kMaxDepth + 1), R"({"accessToken":"t","extra":)" + nestedArrays(200000) + "}",
                           nestedObjects(kMaxDepth + 1)}) {
    auto parsed = parseDocument(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().failure, ParseFailure::TooDeep);
    EXPECT_EQ(parsed.error().reason, "JSON nested more than 512 levels deep");
  }

  auto syntax = parseDocument("[1,");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().failure, ParseFailure::Syntax);
  EXPECT_TRUE(syntax.error().reason.starts_with("parse error at line 1, column 4")) << syntax.error().reason;
}

// The reason is the parser's own text without its "[json.exception...] " prefix, and a document
// reads as the parser alone reads it.
TEST(JsonDocument, ReadsAndRefusesAsTheParserAlone) {
  for (std::string_view text : {"[1,", "[1] x", R"({"a" 1})", "", "tru", "{\"a\":\"\\ud800\"}", "1e999"}) {
    std::string expected;
    try {
      expected = nlohmann::json::parse(text).dump();  // never reached: every text is invalid
    } catch (const nlohmann::json::exception& e) {
      expected = e.what();
      expected.erase(0, expected.find("] ") + 2);
    }
    auto parsed = parseDocument(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().failure, ParseFailure::Syntax);
    EXPECT_EQ(parsed.error().reason, expected);
  }
  const std::string answer = R"({"a":[1,-2,3.5,true,null,"x\u00e9"],"b":{"c":{}},"d":18446744073709551615})";
  auto parsed = parseDocument(answer);
  ASSERT_TRUE(parsed) << parsed.error().reason;
  EXPECT_EQ(*parsed, nlohmann::json::parse(answer));
  EXPECT_EQ(parsed->dump(), nlohmann::json::parse(answer).dump());
}

TEST(JsonDocument, ServiceAnswersAndErrorsNestedTooDeepAreRefused) {
  const std::string deep = R"({"clusterArns":)" + nestedArrays(100000) + "}";
  auto answer = parseObject(deep);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), "invalid JSON: JSON nested more than 512 levels deep");

  // An error body that cannot be read leaves the status as the code.
  const auto error = parseErrorResponse(Protocol::AwsJson1_1, HttpResponse{400, {}, R"({"__type":)" + nestedArrays(100000) + "}"});
  EXPECT_EQ(error.code, "400");
}

}  // namespace
}  // namespace tv::aws::json
