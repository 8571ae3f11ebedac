#pragma once
// The shared config and credentials files (~/.aws/config, ~/.aws/credentials): an INI dialect.
//
// Sections: in the config file "[default]", "[profile NAME]", "[sso-session NAME]" and
// "[services NAME]"; in the credentials file "[NAME]" is a profile. Sections of any other form are
// read and dropped. Names are case-sensitive, keys are lower-cased. "key = value" (or "key: value")
// lines belong to the section above them; a value may end in an inline comment that starts with
// whitespace and '#' or ';'. A key with an empty value followed by indented "key = value" lines
// holds those as sub-properties; an indented line after a non-empty value continues it on a new
// line. A key or section that appears twice is merged, the later value winning.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tv::aws {

enum class ConfigFileKind { Config, Credentials };

struct ConfigValue {
  std::string value;
  std::map<std::string, std::string> sub;  // sub-properties, keys lower-cased
};

struct ConfigSection {
  std::string file;  // where it was read, for messages
  std::map<std::string, ConfigValue> values;

  // The value of `key` (lower-case), or nothing when the key is absent.
  std::optional<std::string> get(std::string_view key) const;
  // The value of `key` when it is present and non-empty.
  std::optional<std::string> getNonEmpty(std::string_view key) const;
  // The sub-property `sub_key` of `key`, when present and non-empty.
  std::optional<std::string> getSub(std::string_view key, std::string_view sub_key) const;
  bool has(std::string_view key) const { return values.contains(std::string(key)); }
};

struct ConfigFile {
  std::map<std::string, ConfigSection, std::less<>> profiles;
  std::map<std::string, ConfigSection, std::less<>> sso_sessions;
  std::map<std::string, ConfigSection, std::less<>> services;
};

// Parses `text`; an error names `path` and the line ("~/.aws/config line 4: ...").
Result<ConfigFile> parseConfigFile(std::string_view text, std::string_view path, ConfigFileKind kind);

// The largest config or credentials file read: far above any real one (a profile takes a few
// hundred bytes, so this holds tens of thousands), while an endless file such as /dev/zero ends in
// an error instead of filling memory.
inline constexpr std::size_t kMaxConfigFileBytes = 16u << 20;

// Reads and parses the file at `path`. A missing or unreadable file reads as empty, as in every
// SDK; a file larger than kMaxConfigFileBytes is an error.
Result<ConfigFile> readConfigFile(const std::string& path, ConfigFileKind kind);

}  // namespace tv::aws
