/*
 * Runs a Python HTTP server for the lifetime of one object. The constructor spawns it with its
 * standard output on a pipe and blocks until the first line arrives, which carries the port. If
 * the spawn or the read fails, the port stays 0, so check ready() before using url().
 */
#pragma once
// Test support: starts testdata/local_http_server.py as a child process, waits for its READY
// line and stops it (by its pid) when destroyed.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "source_root.h"

extern char** environ;

namespace tv::aws::testing {

class LocalServer {
 public:
  explicit LocalServer(std::vector<std::string> extraArgs = {}) {
    std::vector<std::string> args = {"python3", tv::testing::sourceRoot() + "/src/aws/http/testdata/local_http_server.py"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change before the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now, so a child that exits without printing gives end of
    // file here instead of a read that never returns.
    FILE* out = ::fdopen(fds[0], "r");
    char line[128] = {};
    if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) std::sscanf(line, "READY %d", &port_);
    if (out != nullptr) std::fclose(out);
  }
  ~LocalServer() {
    // kill with pid -1 would signal every process it may, so a failed spawn must skip this.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  bool ready() const { return port_ > 0; }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tv::aws::testing
