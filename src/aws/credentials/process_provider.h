#pragma once
// Credentials printed by an external command (credential_process). The command runs through
// "sh -c" with the process's environment; it must print a JSON document with Version 1,
// AccessKeyId and SecretAccessKey, optionally SessionToken and Expiration (without an Expiration
// the credentials never expire, so the command runs once). Output beyond 64 KiB, a run longer
// than a minute (up to the command's exit, even after it closed its output) or a non-zero exit
// status is an error; the error carries the command's standard error, never its standard output
// (which holds the secret). The command runs in a process group of its own, which is killed
// and the command reaped when it goes past the limit; while it runs it has the terminal's
// foreground if this process had it.
//
// A credential helper is someone else's program: it gets standard input, its two pipes as standard
// output and error, and no other descriptor of this process (no connection, no file), under the
// open-file limit, SIGPIPE handling and signal mask the user started this process with.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "aws/credentials_provider.h"
#include "base/starting_state.h"

namespace tv::aws {

struct ProcessSettings {
  std::string command;
  std::string source;  // for errors: "shared profile \"dev\""
  std::chrono::milliseconds timeout{std::chrono::minutes(1)};
  StartingState starting{};  // given back to the command
};

std::shared_ptr<CredentialsProvider> makeProcessProvider(ProcessSettings settings);

// The credentials in a command's output; an error never quotes the output.
Result<Credentials> parseProcessOutput(std::string_view output);

}  // namespace tv::aws
