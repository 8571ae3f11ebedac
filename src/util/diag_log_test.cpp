/*
 * Checks the shape of a log line, that lines from competing threads stay whole, and the exit
 * status of the fatal form. The two threaded tests take over standard error, one through gtest's
 * capture and one by pointing the descriptor at a pipe, and then cut the collected text into
 * lines. Both give each writer a letter of its own, so a mixed line shows up as a foreign letter
 * or a wrong length.
 */
#include "util/diag_log.h"

#include <cstdio>
#include <regex>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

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
  // The back-reference asks for 199 repeats of the first letter, 200 in all, and the check in the
  // loop ties that letter to the type number: Type3 must carry 'd'.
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

// Standard error on a pipe that a slow reader drains: lines far longer than the pipe holds are
// written in many short writes, and the threads' writes would interleave without the lock.
TEST(DiagLogTest, LongLinesFromManyThreadsComeOutWholeThroughAPipe) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 3;
  constexpr size_t kLength = 300 * 1024;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::string out;
  // The reader must run before the writers start, or they would block on a full pipe. It ends when
  // read returns 0, which needs both write ends gone: the original is closed early, the copy on
  // standard error when that is restored.
  std::thread reader([&out, readEnd = pipeFds[0]] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(readEnd, chunk, sizeof chunk)) != 0;) {
      if (n > 0) out.append(chunk, static_cast<size_t>(n));
    }
  });
  ::fflush(stderr);
  const int savedStderr = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  ::close(pipeFds[1]);
  {
    // These threads join at the end of the block, so the last line is out before standard error is
    // switched back.
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([t] {
        for (int i = 0; i < kLinesEach; ++i) write(std::string(kLength, static_cast<char>('a' + t)));
      });
    }
  }
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  reader.join();
  ::close(pipeFds[0]);

  const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} $)");
  // The sizeof counts the closing null, hence the minus one: 20 characters.
  constexpr size_t kStamp = sizeof("2026/01/02 03:04:05 ") - 1;
  int lines = 0;
  for (size_t start = 0; start < out.size(); ++lines) {
    const size_t end = out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(end - start, kStamp + kLength) << "line " << lines << " is not whole";
    EXPECT_TRUE(std::regex_match(out.substr(start, kStamp), stamp));
    const std::string_view body(out.data() + start + kStamp, kLength);
    EXPECT_EQ(body.find_first_not_of(body.front()), std::string_view::npos) << "line " << lines << " is mixed";
    start = end + 1;
  }
  EXPECT_EQ(lines, kThreads * kLinesEach);
}

TEST(DiagLogDeathTest, FatalExitsWithStatusOne) {
  // The death test runs fatal in a child process and searches its standard error for the text, so
  // the time stamp in front does not matter.
  EXPECT_EXIT(fatal("Failed to perform scan: boom"), testing::ExitedWithCode(1), "Failed to perform scan: boom");
}

}  // namespace
}  // namespace tv::diag
