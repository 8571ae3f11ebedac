/*
 * Turns run log text into parsed contents or a finished report, so a test can start from a few CSV
 * lines. reportOf() builds on contentsOf(), and viewBy() with the kBy constants supplies the table
 * view. Problems are raised as non-fatal test failures, so the helpers still return a value.
 */
#pragma once
// Tests of the report (its reader, its model, its formats) read their input the way the command does: from run log text.

#include <string>

#include <gtest/gtest.h>

#include "report/shape/report.h"
#include "report/read/run_log_reader.h"

namespace tv::report {

inline RunLogContents contentsOf(std::string runLog, bool keepTexts = false, bool laterWins = false) {
  RunLogContents contents{.estate = Estate(laterWins), .messages = {}, .organizationNotListed = {}, .warnings = {},
                          .unknownTypesSeen = {}};
  auto source = textSource(std::move(runLog));
  const Status read = readRunLog(*source, "run.csv", contents, keepTexts);
  // The test is marked failed but goes on with whatever was read before the error.
  EXPECT_TRUE(read.has_value()) << read.error().text();
  return contents;
}

inline Report reportOf(std::string runLog, TableView view = {}, bool keepTexts = false) {
  // laterWins is not offered here and stays false; tests that need it call contentsOf() directly.
  auto report = buildReport(contentsOf(std::move(runLog), keepTexts), view);
  EXPECT_TRUE(report.has_value()) << report.error().text();
  // An empty report stands in after a failure, since dereferencing a result without a value would
  // be undefined.
  return report ? std::move(*report) : Report{};
}

inline TableView viewBy(Dimensions dimensions, RowOrder order = RowOrder::Total) {
  return {.dimensions = dimensions, .order = order, .top = 0, .names = {}, .accounts = {}, .measure = Measure::Count, .sizes = {}};
}

inline constexpr Dimensions kByAccount{.account = true, .region = false, .type = false, .ou = false};
inline constexpr Dimensions kByRegion{.account = false, .region = true, .type = false, .ou = false};
inline constexpr Dimensions kByPair{.account = true, .region = true, .type = false, .ou = false};
inline constexpr Dimensions kByType{.account = false, .region = false, .type = true, .ou = false};

// Two accounts in two regions, one failed count.
inline constexpr std::string_view kSmallRunLog =
    "222222222222,us-east-1,AWS::S3::Bucket,3\n"
    "222222222222,us-east-1,AWS::EC2::Instance,12\n"
    "111111111111,eu-west-1,AWS::Lambda::Function,7\n"
    "\"Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\"\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,0\n"
    "111111111111,eu-west-1,AWS::ECR::Repository,1000000\n";

}  // namespace tv::report
