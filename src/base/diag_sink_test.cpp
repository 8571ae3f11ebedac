#include "base/diag_sink.h"

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/diag_log.h"

namespace tv::diag {
namespace {

class RecordingSink : public Sink {
 public:
  void line(std::string text) override { lines.push_back(std::move(text)); }
  [[noreturn]] void fatal(std::string) override { std::abort(); }
  std::vector<std::string> lines;
};

// The sink takes the lines of the thread that installed it, whole and stamped; other threads and
// the same thread after the scope write to standard error.
TEST(DiagSinkTest, TakesTheLinesOfItsOwnThreadWhileInstalled) {
  RecordingSink sink;
  testing::internal::CaptureStderr();
  {
    ScopedSink capture(&sink);
    logf("Error counting {}: {}", "AWS::ECS::Cluster", "denied");
    std::thread([] { write("from another thread"); }).join();
    {
      ScopedSink nested(nullptr);
      write("nested without a sink");
    }
    write("after the nested scope");
  }
  write("after the scope");
  std::string stderrText = testing::internal::GetCapturedStderr();

  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      sink.lines[0], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Error counting AWS::ECS::Cluster: denied\n)")))
      << sink.lines[0];
  EXPECT_THAT(sink.lines[1], ::testing::EndsWith(" after the nested scope\n"));
  EXPECT_TRUE(std::regex_match(
      stderrText, std::regex("[^\n]* from another thread\n[^\n]* nested without a sink\n[^\n]* after the scope\n")))
      << stderrText;
  EXPECT_EQ(currentSink(), nullptr);
}

}  // namespace
}  // namespace tv::diag
