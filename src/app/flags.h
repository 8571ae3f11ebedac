#pragma once
// The command line: seven single- or double-hyphen long options, read into a Config, and -version.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/config.h"

namespace tv {

// What a command line asks for: a run with this Config, the usage text, the program's version, or
// nothing because the command line is bad (`message` says why, e.g. "flag needs an argument: -AWS_REGION").
struct HelpRequested {
  bool operator==(const HelpRequested&) const = default;
};
struct VersionRequested {
  bool operator==(const VersionRequested&) const = default;
};
struct BadCommandLine {
  std::string message;
  bool operator==(const BadCommandLine&) const = default;
};
using CommandLine = std::variant<Config, HelpRequested, VersionRequested, BadCommandLine>;

// Reads the arguments that follow the program name. Parsing stops at the first argument that is
// not an option, after "--", or at the first bad option; what follows is ignored.
CommandLine parseCommandLine(std::span<const std::string_view> args);

// The usage text, headed by "Usage of <program>:".
std::string usageText(std::string_view program);

// "aws-tallyvane <version>" and a newline: the project's name and version, whatever the program file is called.
std::string versionText();

// Reads the process's command line. On a help request writes the usage text to standard error
// and exits with status 0; on a version request writes the version text to standard output and
// exits with status 0; on a bad command line writes the message and the usage text to standard
// error and exits with status 2.
Config parseFlags(int argc, char** argv);

}  // namespace tv
