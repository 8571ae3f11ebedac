// The option grammar: an argument "-name", "--name", "-name=value" or "--name=value" names an
// option; a text option without an inline value takes the next argument whatever it holds; the
// boolean option never takes the next argument. "--" ends the options and is consumed; a lone
// "-" or an argument without a leading hyphen ends them and is kept. A repeated option keeps its
// last value.
#include "app/flags.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "utils/quote.h"

namespace tv {
namespace {

enum class Kind { Text, Boolean, ExcludeList, Version };

// parseCommandLine follows field or flag by kind without a null check, so a Text or Boolean entry
// in kOptions must set the matching pointer. The other two kinds need neither.
struct Option {
  std::string_view name;
  std::string_view usage;
  Kind kind;
  std::string Config::*field = nullptr;  // for Kind::Text
  bool Config::*flag = nullptr;          // for Kind::Boolean
};

// In the order of registration.
const std::array<Option, 8> kOptions{{
    {"AWS_ROLE_ARN", "AWS Role ARN to assume", Kind::Text, &Config::RoleArn},
    {"AWS_ACCOUNT_ID", "AWS Account ID", Kind::Text, &Config::AccountId},
    {"AWS_REGION", "AWS Region", Kind::Text, &Config::Region},
    {"AWS_ROLE_NAME", "AWS Role Name", Kind::Text, &Config::RoleName},
    {"AWS_TRAIL", "Set to true to print CloudTrail information", Kind::Boolean, nullptr, &Config::Trail},
    {"EXCLUDE", "Comma-separated list of AWS account numbers to exclude", Kind::ExcludeList},
    {"CAPACITY", "Also measure the stored size of buckets, disks, databases and registry images", Kind::Boolean,
     nullptr, &Config::Capacity},
    {"version", "Print the program's name and version", Kind::Version},
}};

// The comparison is exact, so "-aws_region" does not find AWS_REGION.
const Option* findOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Only these twelve spellings count; "yes" or "tRUE" gives nullopt, which the caller reports as a
// parse error.
std::optional<bool> parseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  if (std::ranges::find(kTrue, text) != kTrue.end()) return true;
  if (std::ranges::find(kFalse, text) != kFalse.end()) return false;
  return std::nullopt;
}

// Empty pieces are kept: "1,,2" gives "1", "" and "2", and "1," gives "1" and "". Empty text gives
// no pieces at all, so an absent EXCLUDE leaves the list empty.
std::vector<std::string> splitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  for (;;) {
    const auto comma = text.find(',');
    pieces.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

bool takesValue(const Option& option) { return option.kind != Kind::Boolean && option.kind != Kind::Version; }

void writeTo(std::FILE* stream, std::string_view text) {
  // One unbuffered write of the whole text; a failure has nowhere to be reported.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

// Neither prints nor exits: each outcome is a value that parseFlags acts on. The first error, help
// or version request returns at once, so what follows it is not examined.
CommandLine parseCommandLine(std::span<const std::string_view> args) {
  Config config;
  std::string excludeText;
  while (!args.empty()) {
    const std::string_view arg = args.front();
    if (arg.size() < 2 || arg[0] != '-') break;
    const std::size_t hyphens = arg[1] == '-' ? 2 : 1;
    if (arg.size() == 2 && hyphens == 2) {
      args = args.subspan(1);
      break;
    }
    std::string_view name = arg.substr(hyphens);
    // Refuses forms such as "---x" and "-=x"; the message quotes the whole argument.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return BadCommandLine{fmt::format("bad flag syntax: {}", arg)};
    }
    args = args.subspan(1);

    std::optional<std::string_view> inlineValue;
    // Only the first "=" splits, so "-EXCLUDE=a=b" has the value "a=b". "-EXCLUDE=" has an empty
    // value that is still present, so the next argument is not taken.
    if (const auto equals = name.find('=', 1); equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    const Option* option = findOption(name);
    if (option == nullptr) {
      // Help is not in kOptions, so it is checked only after the lookup fails and does not appear
      // in the usage text.
      if (name == "help" || name == "h") return HelpRequested{};
      return BadCommandLine{fmt::format("flag provided but not defined: -{}", name)};
    }

    // Like -help, it ends parsing whatever follows, and ignores a value after "=".
    if (option->kind == Kind::Version) return VersionRequested{};
    if (option->kind == Kind::Boolean) {
      // A bare "-AWS_TRAIL" means true. In "-AWS_TRAIL false" the option is still true, and
      // "false", having no hyphen, ends the options.
      std::optional<bool> value = inlineValue ? parseBool(*inlineValue) : true;
      if (!value) {
        return BadCommandLine{
            fmt::format("invalid boolean value {} for -{}: parse error", quote(*inlineValue), name)};
      }
      config.*(option->flag) = *value;
      continue;
    }

    if (!inlineValue) {
      if (args.empty()) return BadCommandLine{fmt::format("flag needs an argument: -{}", name)};
      // The next argument is not inspected: "-AWS_REGION -EXCLUDE" sets the region to "-EXCLUDE".
      inlineValue = args.front();
      args = args.subspan(1);
    }
    if (option->kind == Kind::ExcludeList) {
      excludeText = *inlineValue;
    } else {
      config.*(option->field) = *inlineValue;
    }
  }
  // Splitting waits until the loop is over, so a repeated EXCLUDE replaces the earlier list
  // instead of adding to it.
  config.ExcludeAccounts = splitAtCommas(excludeText);
  return config;
}

std::string usageText(std::string_view program) {
  // Sorts a copy, as the table is const. Names compare by character code, which puts the lowercase
  // "version" after the capitals.
  std::vector<Option> sorted(kOptions.begin(), kOptions.end());
  std::ranges::sort(sorted, {}, &Option::name);
  std::string text = fmt::format("Usage of {}:\n", program);
  for (const Option& option : sorted) {
    text += fmt::format("  -{}{}\n    \t{}\n", option.name, takesValue(option) ? " string" : "", option.usage);
  }
  return text;
}

std::string versionText() { return fmt::format("{} {}\n", TV_PROGRAM_NAME, TV_PROGRAM_VERSION); }

// Returns only with a usable Config. A bad command line exits with 2; help and version exit with
// 0.
Config parseFlags(int argc, char** argv) {
  const std::string_view program = argc > 0 ? argv[0] : "";
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // The views in args point into argv, while the parser copies the texts it keeps into strings, so
  // the result does not depend on args.
  CommandLine parsed = parseCommandLine(args);
  if (auto* config = std::get_if<Config>(&parsed)) return std::move(*config);
  if (auto* bad = std::get_if<BadCommandLine>(&parsed)) {
    writeTo(stderr, bad->message + "\n" + usageText(program));
    std::exit(2);
  }
  if (std::holds_alternative<VersionRequested>(parsed)) {
    writeTo(stdout, versionText());
  } else {
    // Requested help goes to stderr like the usage after an error, but without a message and with
    // exit code 0.
    writeTo(stderr, usageText(program));
  }
  std::exit(0);
}

}  // namespace tv
