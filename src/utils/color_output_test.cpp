/*
 * Checks the colour decision end to end by printing the totals table from forked children, and
 * directly by calling decideColorOutput. Each child sets up its own standard output and
 * environment, prints, flushes and leaves through _exit, while the parent collects the bytes and
 * the exit status. The direct test passes its own environment and descriptors, so it leaves the
 * cached decision of this process untouched.
 */
#include "utils/color_output.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "utils/totals_table.h"

// The decision is taken once per process, so every test of it runs in a child process; nothing in
// this test binary's own process may ask for it.

namespace tv {
namespace {

struct EnvSetting {
  const char* name;
  std::optional<const char*> value;  // nothing: unset
};

void applyEnvironment(const std::vector<EnvSetting>& settings) {
  for (const auto& setting : settings) {
    // An empty string is still a set value, unlike nullopt, which lets the cases tell an empty
    // NO_COLOR from a missing one.
    if (setting.value) {
      setenv(setting.name, *setting.value, 1);
    } else {
      unsetenv(setting.name);
    }
  }
}

// Any non-zero status would do, since the parent only checks for 0.
constexpr int kChildFailed = 99;

// Prints the totals table from a child whose standard output is a real pseudo-terminal, and
// returns the bytes that reached the terminal.
std::string totalsOnTerminal(const std::vector<EnvSetting>& settings) {
  // Output still buffered at the fork would be copied into the child and written a second time,
  // into the terminal under test.
  std::fflush(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    termios raw{};  // no LF to CR LF translation, so the bytes arrive as written
    if (tcgetattr(STDOUT_FILENO, &raw) != 0) _exit(kChildFailed);
    cfmakeraw(&raw);
    if (tcsetattr(STDOUT_FILENO, TCSANOW, &raw) != 0) _exit(kChildFailed);
    // The environment has to be in place before initColorOutput, because the first call fixes the
    // decision for the rest of the child's life.
    applyEnvironment(settings);
    initColorOutput();
    PrintTotals(ResourceTotals{.Buckets = 3});
    // _exit does not flush stdio buffers, so anything left in them would be lost.
    std::fflush(nullptr);
    _exit(0);
  }
  std::string bytes;
  char buffer[1024];
  // The terminal is drained before waitpid: a child blocked on a full terminal buffer would never
  // exit if the parent waited first.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return bytes;
}

struct DecisionCase {
  const char* name;
  std::vector<EnvSetting> env;
  bool colored;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecisionCase& testCase, std::ostream* os) { *os << testCase.name; }

class ColorDecisionOnTerminalTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(ColorDecisionOnTerminalTest, FollowsNoColorAndTerm) {
  const std::string bytes = totalsOnTerminal(GetParam().env);
  // Both expected texts stop after the header and the Storage Buckets row, the first row of the
  // table.
  const std::string plain = "ResourceType                Count   \nStorage Buckets             3       \n";
  const std::string colored =
      "\x1b[32;4mResourceType                Count   \n\x1b[0;24m\x1b[33mStorage Buckets             \x1b[0m3       \n";
  // Only as many bytes as the expected text has are compared, so the rows after the first do not
  // matter here.
  EXPECT_EQ(bytes.substr(0, (GetParam().colored ? colored : plain).size()), GetParam().colored ? colored : plain);
  // The search covers the whole output, so a stray escape sequence in a later row fails the plain
  // cases too.
  EXPECT_EQ(bytes.find('\x1b') != std::string::npos, GetParam().colored);
}

// Any non-empty NO_COLOR turns colour off, even "0" or "false". An unset TERM leaves it on,
// because only the exact text "dumb" counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorDecisionOnTerminalTest,
    ::testing::Values(
        DecisionCase{"Terminal", {{"NO_COLOR", std::nullopt}, {"TERM", "xterm-256color"}}, true},
        DecisionCase{"NoTerm", {{"NO_COLOR", std::nullopt}, {"TERM", std::nullopt}}, true},
        DecisionCase{"EmptyNoColorCountsAsUnset", {{"NO_COLOR", ""}, {"TERM", "xterm"}}, true},
        DecisionCase{"NoColorZero", {{"NO_COLOR", "0"}, {"TERM", "xterm"}}, false},
        DecisionCase{"NoColorFalse", {{"NO_COLOR", "false"}, {"TERM", "xterm"}}, false},
        DecisionCase{"DumbTerm", {{"NO_COLOR", std::nullopt}, {"TERM", "dumb"}}, false},
        DecisionCase{"TermMatchIsCaseSensitive", {{"NO_COLOR", std::nullopt}, {"TERM", "Dumb"}}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ColorDecisionTest, OutputRedirectedToFileHasNoEscapeSequences) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(file), STDOUT_FILENO);
    // With these settings a terminal would get colour, so the file alone is what turns it off.
    applyEnvironment({{"NO_COLOR", std::nullopt}, {"TERM", "xterm"}});
    PrintTotals(ResourceTotals{});
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string bytes(4096, '\0');
  // pread reads from offset 0 whatever the file position is, which matters because the child's
  // writes moved the offset that both processes share.
  bytes.resize(pread(fileno(file), bytes.data(), bytes.size(), 0));
  std::fclose(file);
  // The header and eight rows make 9 lines of 37 bytes: 28 for the label column, 8 for the count
  // column and the line feed.
  EXPECT_EQ(bytes.size(), 9u * 37u);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

TEST(ColorDecisionTest, DecisionOnAPseudoTerminalAndAFile) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* file = std::tmpfile();
  MapEnvironment env;
  env.set("TERM", "xterm");
  EXPECT_TRUE(decideColorOutput(env, slave));
  EXPECT_FALSE(decideColorOutput(env, fileno(file)));
  env.set("NO_COLOR", "1");
  EXPECT_FALSE(decideColorOutput(env, slave));
  std::fclose(file);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace tv
