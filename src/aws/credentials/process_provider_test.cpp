#include "aws/credentials/process_provider.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <string>

#include <gtest/gtest.h>

#include "aws/protocol/timestamp.h"

namespace tv::aws {
namespace {

Result<Credentials> run(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return makeProcessProvider(ProcessSettings{.command = command, .source = "shared profile \"p\"", .timeout = timeout})
      ->resolve();
}

TEST(ProcessProvider, ReadsCredentialsFromTheCommand) {
  auto temporary = run(R"(printf '{"Version": 1, "AccessKeyId": "AKIDPROC", "SecretAccessKey": "proc-secret",)"
                       R"( "SessionToken": "tok", "Expiration": "2026-12-15T10:00:00Z"}')");
  ASSERT_TRUE(temporary) << temporary.error().text();
  EXPECT_EQ(temporary->AccessKeyId, "AKIDPROC");
  EXPECT_EQ(temporary->SecretAccessKey, "proc-secret");
  EXPECT_EQ(temporary->SessionToken, "tok");
  EXPECT_TRUE(temporary->CanExpire);
  EXPECT_EQ(temporary->Expires, *parseIso8601("2026-12-15T10:00:00Z"));

  // Without an Expiration the credentials are long-term; the command runs in a shell.
  auto long_term = run(R"(K=AKIDLONG; echo "{\"Version\":1,\"AccessKeyId\":\"$K\",\"SecretAccessKey\":\"s\"}")");
  ASSERT_TRUE(long_term) << long_term.error().text();
  EXPECT_EQ(long_term->AccessKeyId, "AKIDLONG");
  EXPECT_FALSE(long_term->CanExpire);
  EXPECT_FALSE(long_term->Expires);
}

TEST(ProcessProvider, FailuresNameTheCauseButNeverTheOutput) {
  struct Case {
    const char* command;
    const char* expected;
  };
  for (const auto& c : {
           Case{"echo 'token expired' >&2; exit 3", "the command exited with status 3: token expired"},
           Case{"echo '{\"Version\": 2, \"AccessKeyId\": \"A\", \"SecretAccessKey\": \"leak-me\"}'",
                "its output must have \"Version\": 1"},
           Case{"echo '{\"Version\": 1, \"SecretAccessKey\": \"leak-me\"}'", "lacks AccessKeyId or SecretAccessKey"},
           Case{"echo not json leak-me", "its output is not a JSON object"},
           Case{"echo '{\"Version\":1,\"AccessKeyId\":\"A\",\"SecretAccessKey\":\"leak-me\",\"Expiration\":\"soon\"}'",
                "invalid Expiration"},
           Case{"/nonexistent/helper", "the command exited with status 127"},
           Case{"head -c 70000 /dev/zero", "printed more than 65536 bytes"},
           Case{"cat /dev/zero", "printed more than 65536 bytes"},  // endless output: stopped, not stored
           Case{"cat /dev/zero >&2", "printed more than 65536 bytes"},
           Case{"head -c 60000 /dev/zero | tr '\\0' '['", "its output is JSON nested more than 512 levels deep"},
           Case{"echo '{\"Version\":1,\"AccessKeyId\":\"A\",\"SecretAccessKey\":\"leak-me\",\"Expiration\":"
                "\"2263-01-01T00:00:00Z\"}'",
                "invalid Expiration"},
       }) {
    auto result = run(c.command);
    ASSERT_FALSE(result) << c.command;
    const auto text = result.error().text();
    EXPECT_TRUE(text.starts_with("credential_process of shared profile \"p\" failed: ")) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_EQ(text.find("leak-me"), std::string::npos) << text;
  }
}

// Whether process `pid` still runs: gone, or a zombie that nobody reaped, counts as not running.
bool stillRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto afterName = line.rfind(')');
  return afterName != std::string::npos && line.size() > afterName + 2 && line[afterName + 2] != 'Z';
}

// The limit holds for the whole run: a command that hangs, and one that prints good credentials
// and closes its output but lives on, are stopped with what they started.
TEST(ProcessProvider, ACommandPastItsLimitIsStoppedWithItsChildren) {
  const auto dir = std::filesystem::temp_directory_path() / ("tv-process-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string pidFile = (dir / "sleeper").string();
  const std::string answer = R"(printf '{"Version": 1, "AccessKeyId": "A", "SecretAccessKey": "s"}'; )";
  for (const std::string& command : {
           "sleep 30 & echo $! > " + pidFile + "; wait",
           answer + "sleep 30 & echo $! > " + pidFile + "; exec >&- 2>&-; wait",
       }) {
    SCOPED_TRACE(command);
    std::filesystem::remove(pidFile);
    auto result = run(command, std::chrono::milliseconds(300));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text().find("the command did not finish within 0.3 seconds and was stopped"),
              std::string::npos)
        << result.error().text();
    std::ifstream written(pidFile);
    pid_t sleeper = 0;
    ASSERT_TRUE(written >> sleeper);
    // The kill is sent before the provider returns; the system takes a moment to carry it out.
    for (int i = 0; i < 200 && stillRuns(sleeper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(stillRuns(sleeper)) << sleeper;
  }
  std::filesystem::remove_all(dir);
}

// The tool ignores SIGPIPE and blocks SIGINT and SIGTERM for itself; the command must not inherit
// that, or a pipeline in it whose reader goes away would run on where the shell user expects it to
// stop, and Ctrl-C would not stop it.
TEST(ProcessProvider, ACommandStartsWithTheDefaultSignals) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  sigset_t interrupts, previousMask;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &interrupts, &previousMask), 0);
  auto result = run(R"sh(printf '{"Version":1,"AccessKeyId":"%s","SecretAccessKey":"%s"}' )sh"
                    R"sh("$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)" )sh"
                    R"sh("$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/self/status)")sh");
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(result) << result.error().text();
  const unsigned long long ignored = std::stoull(result->AccessKeyId, nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << result->AccessKeyId;
  EXPECT_EQ(std::stoull(result->SecretAccessKey, nullptr, 16), 0u) << result->SecretAccessKey;
}

// A helper that asks for a code on the terminal reads it: while it runs, its process group has
// the terminal's foreground, which comes back afterwards (from the background it would be stopped).
TEST(ProcessProvider, ACommandOnTheTerminalCanReadFromIt) {
  std::fflush(nullptr);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto result = run(R"(read -r code < /dev/tty && printf '{"Version":1,"AccessKeyId":"%s","SecretAccessKey":"s"}' "$code")",
                      std::chrono::seconds(20));
    const bool readIt = result && result->AccessKeyId == "AKIDTTY";
    const bool foregroundBack = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    ::_exit(readIt ? (foregroundBack ? 0 : 2) : 1);
  }
  ASSERT_EQ(::write(terminal, "AKIDTTY\n", 8), 8);
  for (char buffer[256]; ::read(terminal, buffer, sizeof buffer) > 0;) {
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the code was not read, 2: the foreground did not come back";
}

// A helper is someone else's program: descriptors of this process (here one opened without
// O_CLOEXEC, as a library might) stay here, and the open-file limit and SIGPIPE handling are the
// user's, whatever this process made of them.
TEST(ProcessProvider, ACommandGetsTheStandardStreamsAndTheUsersState) {
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t user_limit = std::min<rlim_t>(limit.rlim_cur, 256) - 1;
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored);
    // The descriptors a program started by the command finds open (the shell's own listing would
    // show the ones it keeps for its redirections), its open-file limit and the shell's signals.
    const std::string command =
        R"sh(printf '{"Version":1,"AccessKeyId":"%s %s %s","SecretAccessKey":"s"}' )sh"
        R"sh("$(python3 -c 'import os; n = os.listdir("/proc/self/fd"); )sh"
        R"sh(print(",".join(sorted((x for x in n if os.path.exists("/proc/self/fd/" + x)), key=int)))')" )sh"
        R"sh("$(ulimit -n)" "$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)")sh";
    auto result = makeProcessProvider(ProcessSettings{.command = command,
                                                      .source = "shared profile \"p\"",
                                                      .starting = {.open_file_limit = user_limit, .sigpipe_ignored = ignored}})
                      ->resolve();
    ASSERT_TRUE(result) << result.error().text();
    std::istringstream seen(result->AccessKeyId);
    std::string descriptors, open_files, signals;
    seen >> descriptors >> open_files >> signals;
    EXPECT_EQ(descriptors, "0,1,2");
    EXPECT_EQ(open_files, std::to_string(user_limit));
    EXPECT_EQ((std::stoull(signals, nullptr, 16) & (1ULL << (SIGPIPE - 1))) != 0, ignored) << signals;
  }
  ::close(leaked);
}

}  // namespace
}  // namespace tv::aws
