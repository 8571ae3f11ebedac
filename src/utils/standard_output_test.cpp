/*
 * Puts a pipe or /dev/full in place of descriptor 1 and checks what the output writers deliver and
 * report. A helper makes the swap around one callback and undoes it before returning, so the
 * assertions that follow print to the real output. The death test needs no such undoing, because
 * its swap happens in a child process.
 */
#include "utils/standard_output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "utils/totals_table.h"

namespace tv {
namespace {

// Runs `write` with standard output on `target`, SIGPIPE ignored as the run ignores it.
Status withStandardOutputOn(int target, const std::function<Status()>& write) {
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  // This duplicate is the way back: dup2 on the next line closes the original descriptor 1.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(target, STDOUT_FILENO);
  Status written = write();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::sigaction(SIGPIPE, &previous, nullptr);
  return written;
}

TEST(StandardOutputTest, TheTableReachesAPipeWhole) {
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe(fds.data()), 0);
  // The table is far smaller than a pipe's buffer, so the write completes although nobody is
  // reading yet.
  const Status printed = withStandardOutputOn(fds[1], [] { return PrintTotals(ResourceTotals{.Buckets = 3}); });
  ::close(fds[1]);
  ASSERT_TRUE(printed) << printed.error().text();
  std::string bytes(4096, '\0');
  bytes.resize(static_cast<std::size_t>(::read(fds[0], bytes.data(), bytes.size())));
  ::close(fds[0]);
  // Nine lines, the header and eight categories, each 28 + 8 + 1 = 37 bytes: two padded columns
  // and a line feed. The table's styles must add no bytes here.
  EXPECT_EQ(bytes.size(), 9u * 37u);
  EXPECT_TRUE(bytes.starts_with("ResourceType                Count   \nStorage Buckets             3       \n")) << bytes;
}

// A full device and a pipe whose reader has gone: both writers see the failure and its reason.
TEST(StandardOutputTest, AWriteThatFailsSaysWhy) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe(fds.data()), 0);
  ::close(fds[0]);
  for (const auto& [target, reason] : {std::pair{full, "no space left on device"}, std::pair{fds[1], "broken pipe"}}) {
    SCOPED_TRACE(reason);
    const Status text = withStandardOutputOn(target, [] { return writeStandardOutput("Scanned 1 AWS account.\n"); });
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(), reason);
    const Status table = withStandardOutputOn(target, [] { return PrintTotals(ResourceTotals{}); });
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().text(), reason);
  }
  ::close(full);
  ::close(fds[1]);
}

TEST(StandardOutputDeathTest, LostOutputEndsTheRunWithOneLine) {
  // The child exits with 0 if the call returns, so output that is lost without ending the run
  // fails the exit code check.
  EXPECT_EXIT(
      {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
        printOrEndRun("Organization scan selected.\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "^[0-9/]+ [0-9:]+ Failed to write standard output: no space left on device\n$");
}

}  // namespace
}  // namespace tv
