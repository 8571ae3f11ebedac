/*
 * Each test turns a short run log into a report with reportOf, formats it with jsonReport and
 * parses the result back, so the checks read values and do not depend on spacing or key order. The
 * view passed in picks the row keys, the row limit and the names, and a third argument of true
 * keeps the message texts. One check reads the raw output instead, because parsing would undo the
 * escaping it looks for.
 */
#include "report/formats/json_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "report_contents.h"

namespace tv::report {
namespace {

using Json = nlohmann::json;

// Account 111111111111 is partial (its volumes failed, its instances counted), 222222222222 and
// 444444444444 are complete, and 333333333333 has only a credentials failure, so it is not scanned
// at all. The excluded 555555555555 appears in the messages but in no coverage count.
constexpr std::string_view kLog =
    "\"Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\"\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,0\n"
    "111111111111,eu-west-1,AWS::EC2::Instance,4000\n"
    "Failed to get credentials for account 333333333333 in region eu-west-1: api error AccessDenied\n"
    "222222222222,eu-west-1,AWS::S3::Bucket,3\n"
    "444444444444,eu-west-1,AWS::S3::Bucket,1\n"
    "Skipping excluded account: 555555555555\n";

TEST(JsonFormatTest, OneDocumentWithRowsTotalsCoverageAndMessagesByKind) {
  TableView view = viewBy(kByAccount);
  // Four accounts with a limit of two leave 444444444444 (1) and 333333333333 (nothing counted)
  // for the "other" object, whose total is therefore 1.
  view.top = 2;
  view.names = {{"111111111111", "Payments \"prod\"\n"}};
  const Json document = Json::parse(jsonReport(reportOf(std::string(kLog), view, true)));

  EXPECT_EQ(document["sources"], Json::array({"run.csv"}));
  EXPECT_EQ(document["by"], Json::array({"account"}));
  EXPECT_EQ(document["columns"].size(), 8u);
  const Json& rows = document["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["account"], "111111111111");
  EXPECT_EQ(rows[0]["name"], "Payments \"prod\"\n");
  EXPECT_EQ(rows[0]["counts"]["Virtual Machines"], 4000);
  EXPECT_EQ(rows[0]["total"], 4000);
  EXPECT_EQ(rows[0]["incomplete"], Json::array({"Non-OS Disks"}));
  EXPECT_EQ(rows[0]["coverage"], "partial");
  EXPECT_EQ(rows[1]["account"], "222222222222");
  // The names given hold no entry for this account, and that shows as null, not as an empty text.
  EXPECT_EQ(rows[1]["name"], nullptr);
  EXPECT_EQ(document["other"]["rows"], 2);
  EXPECT_EQ(document["other"]["total"], 1);
  EXPECT_EQ(document["other"]["coverage"], "partial") << "it holds an account not scanned and one counted";
  // The total covers the folded rows too: 4000 + 3 + 1.
  EXPECT_EQ(document["total"]["total"], 4004);
  EXPECT_EQ(document["total"]["counts"]["Storage Buckets"], 4);

  const Json& coverage = document["coverage"];
  EXPECT_EQ(coverage["complete"], false);
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(coverage["accounts"], (Json{{"complete", 2}, {"partial", 1}, {"none", 1}}));
  EXPECT_EQ(coverage["pairs"], (Json{{"complete", 2}, {"partial", 1}, {"none", 1}}));
  EXPECT_EQ(coverage["failedByType"], (Json{{"AWS::EC2::Volume", 1}}));
  EXPECT_EQ(coverage["organizationNotListed"], nullptr);
  EXPECT_EQ(document["legend"].size(), 1u) << "the account not scanned is folded into the other row";

  const Json& messages = document["messages"];
  EXPECT_EQ(messages["all"], 3);
  EXPECT_EQ(messages["byKind"], (Json{{"Skipped accounts (excluded)", 1}, {"Failed credentials", 1}, {"Failed counts", 1}}));
  ASSERT_EQ(messages["texts"].size(), 3u);
  EXPECT_EQ(messages["texts"][2], (Json{{"kind", "Skipped accounts (excluded)"}, {"source", "run.csv"}, {"line", 7},
                                        {"text", "Skipping excluded account: 555555555555"}}));
}

TEST(JsonFormatTest, TypesKeepTheirNameAndSayWhatTheyCountAndCountsThatDoNotApplyAreNull) {
  const std::string log = "111111111111,us-east-1,AWS::ECS::Cluster,3\n111111111111,eu-west-1,AWS::EC2::Instance,2\n";
  const Json byType = Json::parse(jsonReport(reportOf(log, viewBy(kByType))));
  EXPECT_EQ(byType["rows"][0]["type"], "AWS::ECS::Cluster");
  EXPECT_EQ(byType["rows"][0]["counted"], "ECS running containers");
  EXPECT_EQ(byType["rows"][0]["category"], "Serverless Containers");
  const Json byRegion = Json::parse(jsonReport(reportOf(log, viewBy(kByRegion))));
  EXPECT_EQ(byRegion["rows"][0]["region"], "us-east-1");
  // A bucket count of 0 in us-east-1 is a real zero, while in eu-west-1 the same column does not
  // apply and must be null.
  EXPECT_EQ(byRegion["rows"][0]["counts"]["Storage Buckets"], 0);
  EXPECT_EQ(byRegion["rows"][1]["counts"]["Storage Buckets"], nullptr);
  EXPECT_EQ(byRegion["legend"], Json::array({"A count of null: not applicable; S3 buckets and ECR Public images are "
                                             "counted in the us-east-1 scan alone, for the whole account, so no other "
                                             "region has any to count."}));
}

TEST(JsonFormatTest, MessageTextsOnlyWhenKeptAndTextIsValidJsonWhateverTheBytes) {
  const std::string out = jsonReport(reportOf("111111111111,\"\x1b[2J\xff\",AWS::S3::Bucket,1\n", viewBy(kByPair)));
  const Json document = Json::parse(out);
  EXPECT_FALSE(document["messages"].contains("texts"));
  // Parsing restores the escape byte, whereas 0xFF can occur nowhere in UTF-8 and has become the
  // three bytes of U+FFFD.
  EXPECT_EQ(document["rows"][0]["region"], "\x1b[2J\xEF\xBF\xBD");
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "control bytes are escaped";
  EXPECT_EQ(document["other"], nullptr);
}

}  // namespace
}  // namespace tv::report
