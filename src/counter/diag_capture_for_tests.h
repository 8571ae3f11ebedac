#pragma once
// Test helper: captures what the diagnostic logger writes to standard error and returns the
// messages, one per line, without their time stamps.

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tv::testing {

class DiagCapture {
 public:
  DiagCapture() { ::testing::internal::CaptureStderr(); }
  ~DiagCapture() {
    if (!taken_) ::testing::internal::GetCapturedStderr();
  }

  // Ends the capture. Every line must carry the "YYYY/MM/DD HH:MM:SS " stamp, which is dropped.
  std::vector<std::string> messages() {
    taken_ = true;
    std::string captured = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    constexpr size_t kStamp = sizeof("2026/01/02 03:04:05 ") - 1;
    for (size_t start = 0; start < captured.size();) {
      size_t end = captured.find('\n', start);
      if (end == std::string::npos) end = captured.size();
      std::string line = captured.substr(start, end - start);
      EXPECT_GE(line.size(), kStamp) << line;
      lines.push_back(line.size() >= kStamp ? line.substr(kStamp) : line);
      start = end + 1;
    }
    return lines;
  }

 private:
  bool taken_ = false;
};

}  // namespace tv::testing
