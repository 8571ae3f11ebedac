/*
 * Runs the DynamoDB gauge against a mock client and checks the total, the error and how
 * DescribeTable requests are grouped. The fixture supplies a listing page and default sizes, and
 * each test then overrides single tables before run(). The mock's describeTableBatches shows which
 * names were sent together.
 */
#include "counter/capacity_gauges.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/diag_capture_for_tests.h"
#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Field;
using ::testing::Return;

// An unset element in `indexes` is an index without a size, unlike an empty list, which is a table
// without indexes.
aws::dynamodb::DescribeTableResponse table(std::optional<std::int64_t> bytes, std::vector<std::optional<std::int64_t>> indexes = {}) {
  return {bytes, std::move(indexes)};
}

class DynamoDbGaugeTest : public ::testing::Test {
 protected:
  // One listing page of tables t0 ... t<count - 1>; t<i> holds i + 1 bytes unless answered otherwise.
  void listTables(int count) {
    aws::dynamodb::ListTablesResponse page;
    for (int i = 0; i < count; ++i) page.TableNames.push_back("t" + std::to_string(i));
    EXPECT_CALL(*client_, ListTables(_)).WillOnce(Return(page));
    // gMock tries the newest matching expectation first, so a test must call listTables() before
    // it sets its own answer for a table.
    EXPECT_CALL(*client_, DescribeTable(_)).Times(::testing::AnyNumber()).WillRepeatedly(
        [](const aws::dynamodb::DescribeTableRequest& request) { return table(std::stoll(request.TableName.substr(1)) + 1); });
  }
  CapacityResult run() {
    testing::DiagCapture diag;
    auto gauge = NewDynamoDbGauge(client_);
    gauge->Call();
    return gauge->GetResult();
  }
  std::vector<std::string> tableNames(int from, int to) {
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) names.push_back("t" + std::to_string(i));
    return names;
  }

  std::shared_ptr<::testing::NiceMock<testing::MockDynamoDBClient>> client_ =
      std::make_shared<::testing::NiceMock<testing::MockDynamoDBClient>>();
};

TEST_F(DynamoDbGaugeTest, DescribesAPageOfTablesEightAtATime) {
  listTables(10);
  // Table t4 keeps its default of 5 bytes and gains two indexes, so the total is 1 + 2 + ... + 10
  // = 55 plus 1100.
  EXPECT_CALL(*client_, DescribeTable(Field(&aws::dynamodb::DescribeTableRequest::TableName, "t4")))
      .WillOnce(Return(table(5, {100, 1000})));
  CapacityResult result = run();
  ASSERT_FALSE(result.Error) << result.Error->text();
  EXPECT_EQ(result.Bytes, 55 + 1100);
  EXPECT_EQ(client_->describeTableBatches, (std::vector<std::vector<std::string>>{tableNames(0, 8), tableNames(8, 10)}));
}

TEST_F(DynamoDbGaugeTest, TheFirstTableThatFailsInListingOrderIsTheError) {
  listTables(10);
  // Both failing tables fall into the first slice of eight. The answer for t5 is set up first, but
  // t2 comes earlier in the listing and has to be the one reported.
  EXPECT_CALL(*client_, DescribeTable(Field(&aws::dynamodb::DescribeTableRequest::TableName, "t5")))
      .WillOnce(Return(std::unexpected(Error("AccessDeniedException: no"))));
  EXPECT_CALL(*client_, DescribeTable(Field(&aws::dynamodb::DescribeTableRequest::TableName, "t2")))
      .WillOnce(Return(table(std::nullopt)));
  CapacityResult result = run();
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), "table t2 is described without its size");
  EXPECT_FALSE(result.Bytes);  // never 0 for a size that could not be had
  // The failure ends the measuring: the second slice is not sent.
  EXPECT_EQ(client_->describeTableBatches, (std::vector<std::vector<std::string>>{tableNames(0, 8)}));
}

}  // namespace
}  // namespace tv
