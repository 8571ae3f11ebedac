#pragma once
// The emulated AWS for integration tests: starts tests/emulator/run_emulator.py as a child
// process, waits for its "READY <url>" line, and talks to its control API over HTTP.
//
//   auto emulator = tv::testing::Emulator::start();
//   ASSERT_TRUE(emulator) << emulator.error().text();
//   // point the client under test at (*emulator)->url(), then:
//   auto counts = (*emulator)->requestCounts();   // {"sts.AssumeRole": 3, ...}
//
// The destructor stops the child it started (SIGTERM, then SIGKILL), by its pid only.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tv::testing {

class Emulator {
 public:
  struct Options {
    std::vector<std::string> regions;  // empty: the launcher's default (us-east-1, eu-west-1)
    int page_size = 0;                 // 0: the launcher's default
    std::chrono::seconds start_timeout{90};
  };

  // Starts the emulator and waits until it answers.
  static Result<std::unique_ptr<Emulator>> start(const Options& options);
  static Result<std::unique_ptr<Emulator>> start() { return start(Options{}); }

  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // "http://127.0.0.1:<port>", the value for AWS_ENDPOINT_URL.
  const std::string& url() const noexcept { return url_; }
  pid_t pid() const noexcept { return pid_; }

  // Control API calls (JSON in and out); `path` starts with "/_emulator/".
  Result<nlohmann::json> get(std::string_view path) const;
  Result<nlohmann::json> post(std::string_view path, const nlohmann::json& body = nlohmann::json::object()) const;

  // Request counts by "<signing name>.<Operation>", e.g. "cloudcontrolapi.ListResources".
  Result<std::map<std::string, long long>> requestCounts() const;
  Status resetRequestCounts() const;
  // Settings: latency_ms, fault_rate, fault_kinds, fault_operations, random_state, page_size,
  // org_page_size, regions, checks, role_checks, rules (see tests/emulator/settings.py).
  Status configure(const nlohmann::json& settings) const;
  // Wipes all state (moto's too) and restores the default settings.
  Status reset() const;
  // Builds a scenario of tests/emulator/scenarios.py ("single_account", "organization",
  // "trails") with its keyword options, and answers what it made: account ids, the start-up
  // identity's "credentials" {access_key_id, secret_access_key, session_token}, role names and
  // the expected counts. Signature and permission checks are on afterwards unless
  // {"enable_checks": false} is among the options.
  Result<nlohmann::json> scenario(std::string_view name, const nlohmann::json& options = nlohmann::json::object()) const;

 private:
  Emulator(pid_t pid, int stdout_fd, std::string url) : pid_(pid), stdout_fd_(stdout_fd), url_(std::move(url)) {}

  Result<nlohmann::json> request(std::string_view method, std::string_view path, const std::string* body) const;

  pid_t pid_;
  int stdout_fd_;
  std::string url_;
};

// The launcher script: $TV_SOURCE_DIR/tests/emulator/run_emulator.py, or the source tree this
// file was built from.
std::string emulatorLauncherPath();

}  // namespace tv::testing
