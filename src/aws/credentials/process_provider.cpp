// Runs the command with fork/exec and reads its standard output and standard error through two
// pipes with poll(), so neither pipe can fill up and stall the child while the other is read.
// Between fork and exec the child makes only async-signal-safe calls: another thread of this
// process may have held any lock at the moment of the fork.
#include "aws/credentials/process_provider.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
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
}

[[noreturn]] void execInChild(const std::string& command, const StartingState& starting, int out, int err) {
  if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(127);
  closeFromThree();
  restoreStartingState(starting);
  ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

Result<ProcessOutput> runCommand(const std::string& command, const StartingState& starting,
                                 std::chrono::milliseconds timeout) {
  Pipe out, err;
  if (!out.ok() || !err.ok()) return failf("failed to create pipes: {}", std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) return failf("failed to start the command: {}", std::strerror(errno));
  if (pid == 0) execInChild(command, starting, out.write(), err.write());
  out.closeWrite();
  err.closeWrite();

  ProcessOutput result;
  std::array<pollfd, 2> fds{{{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}}};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool too_long = false, too_big = false;
  int open_streams = 2;
  while (open_streams > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      too_long = true;
      break;
    }
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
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
      if (target.size() > kMaxOutput) too_big = true;
    }
    if (too_big) break;
  }
  if (too_long || too_big) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (too_long) return failf("the command did not finish within {:g} seconds", static_cast<double>(timeout.count()) / 1000);
  if (too_big) return failf("the command printed more than {} bytes", kMaxOutput);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
