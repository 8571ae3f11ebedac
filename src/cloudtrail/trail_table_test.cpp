/*
 * Compares the rendered trail table with exact expected text, padding and colour codes included.
 * The tests go through trailTable and renderLines, so nothing is written to standard output.
 */
#include "cloudtrail/trail_table.h"

#include <string>

#include <gtest/gtest.h>

namespace tv {
namespace {

// Joins the lines without a separator, since each rendered line already carries its newline.
std::string rendered(const std::vector<TrailInfo>& infos, bool color) {
  std::string out;
  for (const auto& line : trailTable(infos).renderLines(color)) out += line;
  return out;
}

const std::string kTrail = "arn:aws:cloudtrail:us-east-1:111122223333:trail/main";
const std::string kTopic = "arn:aws:sns:us-east-1:111122223333:trail-events";

TEST(TrailTable, PrintsTheWorkedExampleByteForByte) {
  const std::vector<TrailInfo> infos = {{"111122223333", kTrail, false, "arn:aws:s3:::trail-logs", kTopic}};
  // A column is as wide as its longest value plus the gap of 3. kTrail has 52 characters, so ARN
  // cells take 55: "ARN" is followed by 52 spaces, the 23-character bucket ARN by 32 and the
  // 47-character topic by 8.
  EXPECT_EQ(rendered(infos, false),
            "ResourceType   ARN" + std::string(52, ' ') + "\n" +
            "Trail          " + kTrail + "   \n" +
            "S3             arn:aws:s3:::trail-logs" + std::string(32, ' ') + "\n" +
            "SNS            " + kTopic + std::string(8, ' ') + "\n");
  // Colour leaves the padding unchanged; the header's reset code follows its newline.
  EXPECT_EQ(rendered(infos, true),
            "\x1b[32;4mResourceType   ARN" + std::string(52, ' ') + "\n\x1b[0;24m" +
            "\x1b[33mTrail          \x1b[0m" + kTrail + "   \n" +
            "\x1b[33mS3             \x1b[0marn:aws:s3:::trail-logs" + std::string(32, ' ') + "\n" +
            "\x1b[33mSNS            \x1b[0m" + kTopic + std::string(8, ' ') + "\n");
}

TEST(TrailTable, AddsOnlyTheRowsWhoseValueIsPresent) {
  const std::vector<TrailInfo> infos = {
      {"", "arn:t1", true, "", ""},                 // no bucket: the Trail row only
      {"", "", false, "", ""},                      // nothing at all: no row
      {"", "", false, "arn:aws:s3:::b", "arn:s"},  // no trail ARN
      {"", "arn:t2", false, "arn:aws:s3:::b", ""},  // a bucket without a topic
  };
  // Here the bucket ARN is the widest value, 14 characters, which makes the cells 17 wide.
  EXPECT_EQ(rendered(infos, false),
            "ResourceType   ARN              \n"
            "Trail          arn:t1           \n"
            "S3             arn:aws:s3:::b   \n"
            "SNS            arn:s            \n"
            "Trail          arn:t2           \n"
            "S3             arn:aws:s3:::b   \n");
}

TEST(TrailTable, NoTrailsPrintOnlyTheHeader) {
  EXPECT_EQ(rendered({}, false), "ResourceType   ARN   \n");
  EXPECT_EQ(rendered({}, true), "\x1b[32;4mResourceType   ARN   \n\x1b[0;24m");
}

}  // namespace
}  // namespace tv
