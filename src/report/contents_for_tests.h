#pragma once
// Tests of the output formats read their input the way the command does: from run log text.

#include <string>

#include <gtest/gtest.h>

#include "report/run_log_reader.h"

namespace tv::report {

inline RunLogContents contentsOf(std::string runLog, Grouping grouping = Grouping::Account) {
  auto source = textSource(std::move(runLog));
  auto contents = readRunLog(*source, "run.csv", grouping);
  EXPECT_TRUE(contents.has_value()) << contents.error().text();
  return contents ? std::move(*contents) : RunLogContents{.source = "", .breakdown = Breakdown(grouping),
                                                          .messages = {}, .unknownTypes = {}, .warnings = {}};
}

// Two accounts in two regions, one failed count.
inline constexpr std::string_view kSmallRunLog =
    "222222222222,us-east-1,AWS::S3::Bucket,3\n"
    "222222222222,us-east-1,AWS::EC2::Instance,12\n"
    "111111111111,eu-west-1,AWS::Lambda::Function,7\n"
    "\"Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\"\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,0\n"
    "111111111111,eu-west-1,AWS::ECR::Repository,1000000\n";

}  // namespace tv::report
