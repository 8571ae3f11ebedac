/*
 * Runs a Python server as a child process and controls it over HTTP. The factory forks, waits for
 * the child to announce its port and only then builds the object, so an instance exists only for a
 * server that reported ready. Settings, resets and the request log use the same port as the code
 * under test.
 */
#pragma once
// Starts credential_endpoints.py (instance metadata, container credentials, SSO portal and OIDC
// stand-ins) on a free port for one test suite, and stops it by its pid.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "aws/http/curl_http_client.h"
#include "base/error.h"

namespace tv::testing {

class LocalEndpoints {
 public:
  static Result<std::unique_ptr<LocalEndpoints>> start() {
    int fds[2];
    if (::pipe(fds) != 0) return fail("pipe failed");
    const std::string script = std::string(TV_CONFIG_CHAIN_DIR) + "/credential_endpoints.py";
    const pid_t pid = ::fork();
    if (pid < 0) return fail("fork failed");
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char line[128] = {};
    int port = 0;
    // Waits for a line such as "READY 8123", which gives port 8123. A child that exits early, for
    // instance because python3 is missing, ends the wait with end of file; that works only because
    // the parent has closed its own copy of the write end.
    if (out == nullptr || std::fgets(line, sizeof(line), out) == nullptr || std::sscanf(line, "READY %d", &port) != 1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      if (out) std::fclose(out);
      return failf("{} did not start", script);
    }
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<LocalEndpoints>(new LocalEndpoints(pid, out, port));
  }

  ~LocalEndpoints() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Kept open until the child has ended, so its standard output has a reader for as long as it
    // runs.
    std::fclose(out_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  Status configure(const nlohmann::json& settings) const { return post("/_config", settings); }
  // Back to the defaults, with an empty log.
  Status reset() const { return post("/_reset", nlohmann::json::object()); }

  // The requests seen so far.
  nlohmann::json log() const {
    auto response = http_.send({"GET", url() + "/_log", {}, ""});
    if (!response) return nlohmann::json::array();
    // With exceptions turned off, a malformed body gives a discarded value instead of throwing.
    return nlohmann::json::parse(response->body, nullptr, false);
  }

 private:
  Status post(const std::string& path, const nlohmann::json& body) const {
    auto response = http_.send({"POST", url() + path, {{"Content-Type", "application/json"}}, body.dump()});
    if (!response || response->status != 200) return failf("POST {} to the local endpoints failed", path);
    return {};
  }

  LocalEndpoints(pid_t pid, FILE* out, int port) : pid_(pid), out_(out), port_(port) {}

  pid_t pid_;
  FILE* out_;
  int port_;
  // Mutable so that the const methods can send requests through it.
  mutable aws::CurlHttpClient http_;
};

}  // namespace tv::testing
