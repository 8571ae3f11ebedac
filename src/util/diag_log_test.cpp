#include "util/diag_log.h"

#include <regex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tv::diag {
namespace {

TEST(DiagLogTest, LineHasLocalTimestampAndOneLineFeed) {
  const std::regex stamped(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Error counting x\n$)");
  EXPECT_TRUE(std::regex_match(formatLine("Error counting x"), stamped));
  EXPECT_TRUE(std::regex_match(formatLine("Error counting x\n"), stamped));
}

TEST(DiagLogTest, ConcurrentLinesComeOutWhole) {
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) logf("Error counting AWS::Type{}: {}", t, std::string(200, static_cast<char>('a' + t)));
    });
  }
  for (auto& thread : threads) thread.join();
  std::string out = testing::internal::GetCapturedStderr();
  const std::regex whole(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Error counting AWS::Type(\d): ([a-h])\2{199}$)");
  size_t lines = 0;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = out.substr(start, end - start);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    EXPECT_EQ(m[1].str()[0] - '0', m[2].str()[0] - 'a');
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 400u);
}

TEST(DiagLogDeathTest, FatalExitsWithStatusOne) {
  EXPECT_EXIT(fatal("Failed to perform scan: boom"), testing::ExitedWithCode(1), "Failed to perform scan: boom");
}

}  // namespace
}  // namespace tv::diag
