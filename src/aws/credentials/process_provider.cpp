// Runs the command with fork/exec and reads its standard output and standard error through two
// pipes with poll(), so neither pipe can fill up and stall the child while the other is read. The
// time limit holds for the whole run of the command, up to its exit, not only its output.
// Between fork and exec the child makes only async-signal-safe calls: another thread of this
// process may have held any lock at the moment of the fork.
#include "aws/credentials/process_provider.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "aws/credentials/role_credentials.h"
#include "aws/credentials/static_provider.h"
#include "aws/protocol/json_document.h"
#include "base/text.h"

namespace tv::aws {
namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

struct ProcessOutput {
  int exit_status = -1;
  std::string out;
  std::string err;
};

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_.data(), O_CLOEXEC) != 0) fds_ = {-1, -1};
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void closeRead() { closeFd(fds_[0]); }
  void closeWrite() { closeFd(fds_[1]); }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::array<int, 2> fds_{-1, -1};
};

// Every descriptor from 3 up, whether or not it was opened with O_CLOEXEC (libcurl's sockets and
// descriptors opened by other libraries are not always). close_range needs Linux 5.9; before it,
// each possible descriptor is closed in turn.
void closeFromThree() {
  if (::close_range(3, ~0U, 0) == 0) return;
  rlimit limit{};
  const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  for (rlim_t fd = 3; fd < end; ++fd) ::close(static_cast<int>(fd));
}

void restoreStartingState(const StartingState& starting) {
  if (starting.open_file_limit) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
      limit.rlim_cur = *starting.open_file_limit;
      (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
  struct sigaction action{};
  action.sa_handler = starting.sigpipe_ignored ? SIG_IGN : SIG_DFL;
  sigemptyset(&action.sa_mask);
  (void)::sigaction(SIGPIPE, &action, nullptr);
  (void)::sigprocmask(SIG_SETMASK, &starting.blocked_signals, nullptr);
}

// The controlling terminal, open, when this process is in its foreground: the helper is handed
// the foreground while it runs, so that one that asks for a code on the terminal can read it
// (from a background group it would be stopped). -1 when there is no such terminal.
int foregroundTerminal() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (tty < 0) return -1;
  if (::tcgetpgrp(tty) == ::getpgrp()) return tty;
  ::close(tty);
  return -1;
}

// Moves the terminal's foreground to `group` from a group that may be in the background, which
// SIGTTOU would stop unless it is blocked.
void giveForeground(int tty, pid_t group) {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  (void)::pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  (void)::tcsetpgrp(tty, group);
  (void)::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// In a process group of its own, so that past the deadline the helper is killed together with
// every process it started.
[[noreturn]] void execInChild(const std::string& command, const StartingState& starting, int out, int err, int tty) {
  (void)::setpgid(0, 0);
  if (tty >= 0) giveForeground(tty, ::getpid());
  if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(127);
  closeFromThree();
  restoreStartingState(starting);
  ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

using Deadline = std::chrono::steady_clock::time_point;

std::chrono::milliseconds timeLeft(Deadline deadline) {
  return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    deadline - std::chrono::steady_clock::now()));
}

enum class Outcome { Read, TooLong, TooBig };

// Reads both pipes until the command closes them (by ending, or on its own), it prints too much
// or the deadline passes.
Outcome readOutput(ProcessOutput& result, int out, int err, Deadline deadline) {
  std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
  int open_streams = 2;
  while (open_streams > 0) {
    const auto left = timeLeft(deadline);
    if (left.count() == 0) return Outcome::TooLong;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Outcome::Read;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::array<char, 4096> buffer;
      const auto n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n <= 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      auto& target = i == 0 ? result.out : result.err;
      target.append(buffer.data(), static_cast<std::size_t>(n));
      if (target.size() > kMaxOutput) return Outcome::TooBig;
    }
  }
  return Outcome::Read;
}

// Waits for the command to end, up to the deadline: a command may close its output and live on.
std::optional<int> waitUntil(pid_t pid, Deadline deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    // With SIGCHLD ignored (as the user may start the tool) the system reaps it: nothing to report.
    if (ended < 0 && errno != EINTR) return 0;
    const auto left = timeLeft(deadline);
    if (left.count() == 0) return std::nullopt;
    std::this_thread::sleep_for(std::min(pause, left));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void killAndReap(pid_t pid) {
  (void)::kill(-pid, SIGKILL);
  (void)::kill(pid, SIGKILL);  // in case it could not be moved to its own group
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

Result<ProcessOutput> runCommand(const std::string& command, const StartingState& starting,
                                 std::chrono::milliseconds timeout) {
  Pipe out, err;
  if (!out.ok() || !err.ok()) return failf("failed to create pipes: {}", std::strerror(errno));
  const int tty = foregroundTerminal();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int forkErrno = errno;
    if (tty >= 0) ::close(tty);
    return failf("failed to start the command: {}", std::strerror(forkErrno));
  }
  if (pid == 0) execInChild(command, starting, out.write(), err.write(), tty);
  (void)::setpgid(pid, pid);  // as the child does, whichever of the two comes first
  if (tty >= 0) giveForeground(tty, pid);
  out.closeWrite();
  err.closeWrite();

  ProcessOutput result;
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  Outcome outcome = readOutput(result, out.read(), err.read(), deadline);
  std::optional<int> status;
  if (outcome == Outcome::Read) {
    status = waitUntil(pid, deadline);
    if (!status) outcome = Outcome::TooLong;
  }
  if (outcome != Outcome::Read) killAndReap(pid);
  if (tty >= 0) {
    if (::tcgetpgrp(tty) == pid) giveForeground(tty, ::getpgrp());
    ::close(tty);
  }
  if (outcome == Outcome::TooLong)
    return failf("the command did not finish within {:g} seconds and was stopped",
                 static_cast<double>(timeout.count()) / 1000);
  if (outcome == Outcome::TooBig) return failf("the command printed more than {} bytes", kMaxOutput);
  result.exit_status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  return result;
}

class ProcessProvider final : public CredentialsProvider {
 public:
  explicit ProcessProvider(ProcessSettings settings) : settings_(std::move(settings)) {}

  Result<Credentials> resolve() override {
    auto output = runCommand(settings_.command, settings_.starting, settings_.timeout);
    if (!output) return std::unexpected(wrap(std::move(output).error()));
    if (output->exit_status != 0) {
      return std::unexpected(wrap(Error(fmt::format("the command exited with status {}: {}", output->exit_status,
                                                    trim(output->err)))));
    }
    auto credentials = parseProcessOutput(output->out);
    if (!credentials) return std::unexpected(wrap(std::move(credentials).error()));
    return credentials;
  }

 private:
  Error wrap(Error cause) const {
    return Error::wrap(std::move(cause), "credential_process of {} failed", settings_.source);
  }

  const ProcessSettings settings_;
};

}  // namespace

Result<Credentials> parseProcessOutput(std::string_view text) {
  auto parsed = json::parseDocument(text);
  if (!parsed && parsed.error().failure == json::ParseFailure::TooDeep) return failf("its output is {}", json::tooDeepText());
  if (!parsed || !parsed->is_object()) return fail("its output is not a JSON object");
  const nlohmann::json& document = *parsed;
  auto version = document.find("Version");
  if (version == document.end() || !version->is_number_integer() || version->get<int>() != 1)
    return fail("its output must have \"Version\": 1");
  auto text_field = [&](const char* name) -> std::optional<std::string> {
    auto it = document.find(name);
    if (it == document.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  auto key_id = text_field("AccessKeyId");
  auto secret = text_field("SecretAccessKey");
  if (!key_id || !secret) return fail("its output lacks AccessKeyId or SecretAccessKey");
  auto token = text_field("SessionToken").value_or("");
  if (auto expiration = text_field("Expiration"))
    return temporaryCredentials(std::move(*key_id), std::move(*secret), std::move(token), *expiration);
  return makeCredentials(std::move(*key_id), std::move(*secret), std::move(token));
}

std::shared_ptr<CredentialsProvider> makeProcessProvider(ProcessSettings settings) {
  return std::make_shared<ProcessProvider>(std::move(settings));
}

}  // namespace tv::aws
