/*
 * Runs the emulator script as a child process, learns its URL from the first line on its stdout,
 * and exchanges JSON with it over HTTP. start() builds the arguments, forks and waits for the
 * READY line; only then is an Emulator created, which owns the child's pid and the read end of the
 * pipe. The control calls all end in request(), which opens a new curl handle each time, so they
 * share no connection state.
 */
#include "emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

namespace tv::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the first line the child prints, or fails after the deadline.
Result<std::string> readFirstLine(int fd, Clock::time_point deadline) {
  std::string line;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The time left is cut to whole milliseconds, so 0.4 ms counts as expired. Leaving here also
    // keeps a negative timeout, which means "wait forever", away from poll.
    if (left.count() <= 0) return fail("emulator did not report READY in time");
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return failf("waiting for the emulator failed: {}", std::strerror(errno));
    if (ready == 0) continue;
    char c = 0;
    // After poll reports data or a hang-up this read does not block. A result of 0 means the write
    // end is closed, and the partial line goes into the error.
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return failf("emulator exited before READY (output so far: \"{}\")", line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

void stopChild(pid_t pid) {
  // kill with pid 0 would signal the test's whole process group, and with -1 every process it may
  // signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // waitpid also reaps the child, so no zombie stays behind; ECHILD means there is nothing left
    // to wait for.
    if (done == pid || (done < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// curl aborts the transfer with a write error if the callback returns anything but the number of
// bytes it was offered.
size_t appendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string emulatorLauncherPath() {
  const char* source_dir = std::getenv("TV_SOURCE_DIR");
  // A variable set to an empty value counts as unset; otherwise the path would start at the
  // filesystem root.
  const std::string root = (source_dir != nullptr && *source_dir != '\0') ? source_dir : TV_EMULATOR_SOURCE_DIR;
  return root + "/tests/emulator/run_emulator.py";
}

Result<std::unique_ptr<Emulator>> Emulator::start(const Options& options) {
  std::vector<std::string> args{"python3", emulatorLauncherPath(), "--port", "0"};
  if (!options.regions.empty()) {
    std::string joined;
    // Two regions become one argument, "us-east-1,eu-west-1".
    for (const auto& region : options.regions) joined += (joined.empty() ? "" : ",") + region;
    args.insert(args.end(), {"--regions", joined});
  }
  if (options.page_size > 0) args.insert(args.end(), {"--page-size", std::to_string(options.page_size)});

  int pipe_fds[2];
  // Both ends close on exec. dup2 clears that flag on its copy, so the script keeps the pipe only
  // as its stdout.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failf("cannot create a pipe: {}", std::strerror(errno));
  // Built before the fork so the child allocates nothing before exec. The pointers lead into args,
  // which must stay unchanged until then.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return failf("cannot start the emulator: {}", std::strerror(errno));
  }
  if (pid == 0) {
    // The emulator must not outlive a test process that dies without running destructors.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl; a changed parent pid shows that
    // it died earlier.
    if (::getppid() != parent) ::_exit(1);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);

  // The parent's write end has to be closed by now, or the child's exit would not show as end of
  // file. A failed exec (exit 127) is thus reported at once instead of at the deadline.
  auto line = readFirstLine(pipe_fds[0], Clock::now() + options.start_timeout);
  constexpr std::string_view kReady = "READY ";
  if (!line || !line->starts_with(kReady)) {
    // No Emulator exists yet to clean up, so the child and the descriptor are released here.
    stopChild(pid);
    ::close(pipe_fds[0]);
    if (!line) return std::unexpected(std::move(line).error());
    return failf("emulator printed \"{}\" instead of READY", *line);
  }
  return std::unique_ptr<Emulator>(new Emulator(pid, pipe_fds[0], line->substr(kReady.size())));
}

Emulator::~Emulator() {
  stopChild(pid_);
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

Result<nlohmann::json> Emulator::request(std::string_view method, std::string_view path, const std::string* body) const {
  initCurlOnce();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail("cannot create a curl handle");
  const std::string target = url_ + std::string(path);
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);  // scenarios take a while on a busy machine
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // curl keeps only a pointer to the body, so the string must outlive curl_easy_perform; the local
  // in post() does.
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // The transport result is checked first, because without a response the status is still 0.
  if (code != CURLE_OK) return failf("{} {}: {}", method, path, curl_easy_strerror(code));
  if (status != 200) return failf("{} {}: HTTP {}: {}", method, path, status, answer);
  auto parsed = nlohmann::json::parse(answer, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return failf("{} {}: the answer is not JSON: {}", method, path, answer);
  return parsed;
}

Result<nlohmann::json> Emulator::get(std::string_view path) const { return request("GET", path, nullptr); }

Result<nlohmann::json> Emulator::post(std::string_view path, const nlohmann::json& body) const {
  const std::string text = body.dump();
  return request("POST", path, &text);
}

Result<std::map<std::string, long long>> Emulator::requestCounts() const {
  TV_TRY_ASSIGN(const nlohmann::json answer, get("/_emulator/requests"));
  std::map<std::string, long long> counts;
  for (const auto& [key, value] : answer.items()) {
    // One value that is not an integer, such as 3.0, fails the whole call, so no partial counts
    // are returned.
    if (!value.is_number_integer()) return failf("request count of {} is not a number", key);
    counts[key] = value.get<long long>();
  }
  return counts;
}

Status Emulator::resetRequestCounts() const {
  TV_TRY(post("/_emulator/requests/reset"));
  return {};
}

Status Emulator::configure(const nlohmann::json& settings) const {
  TV_TRY(post("/_emulator/config", settings));
  return {};
}

Status Emulator::reset() const {
  TV_TRY(post("/_emulator/reset"));
  return {};
}

Result<nlohmann::json> Emulator::scenario(std::string_view name, const nlohmann::json& options) const {
  return post("/_emulator/scenario", {{"name", name}, {"options", options}});
}

}  // namespace tv::testing
