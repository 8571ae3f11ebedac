/*
 * Turns INI-style text into maps of profiles, SSO sessions and services, and looks up values in
 * the resulting sections. readConfigFile loads the text under a size limit and passes it to
 * parseConfigFile, which runs a fresh Parser over it line by line. Headers choose the current
 * section, settings fill it and indented lines extend the last setting, so line order matters. The
 * first malformed line ends the parse with an error and no partial result.
 */
#include "aws/config/config_file.h"

#include <utility>

#include "aws/config/setting_value.h"
#include "util/bounded_file.h"

namespace tv::aws {

std::optional<std::string> ConfigSection::get(std::string_view key) const {
  auto it = values.find(std::string(key));
  if (it == values.end()) return std::nullopt;
  return it->second.value;
}

// A key written as "x =" is present with an empty value: get returns "" for it, while this returns
// nothing, as for an absent key.
std::optional<std::string> ConfigSection::getNonEmpty(std::string_view key) const {
  auto value = get(key);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> ConfigSection::getSub(std::string_view key, std::string_view sub_key) const {
  auto it = values.find(std::string(key));
  if (it == values.end()) return std::nullopt;
  auto sub = it->second.sub.find(std::string(sub_key));
  if (sub == it->second.sub.end() || sub->second.empty()) return std::nullopt;
  return sub->second;
}

namespace {

bool isIndented(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

bool hasWhitespace(std::string_view text) { return text.find_first_of(" \t") != std::string_view::npos; }

// Cuts an inline comment: whitespace followed by '#' or ';'.
std::string_view stripInlineComment(std::string_view value) {
  // Starts at 1 because a comment sign counts only after whitespace: "a # note" is cut at index 2
  // and trimmed to "a", while "a#b" stays whole.
  for (std::size_t i = 1; i < value.size(); ++i) {
    if ((value[i] == '#' || value[i] == ';') && (value[i - 1] == ' ' || value[i - 1] == '\t'))
      return trim(value.substr(0, i));
  }
  return value;
}

// Holds the state of a single parse and cannot be reused, since parse moves the result out.
// current_section_ and current_value_ may point into file_'s maps, which works because std::map
// entries keep their address while others are added.
class Parser {
 public:
  Parser(std::string_view path, ConfigFileKind kind) : path_(path), kind_(kind) {}

  Result<ConfigFile> parse(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      auto line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_number_;
      TV_TRY(parseLine(line));
      start = end + 1;
    }
    return std::move(file_);
  }

 private:
  Status parseLine(std::string_view line) {
    const auto content = trim(line);
    if (content.empty() || content[0] == '#' || content[0] == ';') return {};
    // Blank lines and comments return above without touching current_value_, so a continuation may
    // resume after them. With no open setting, as right after a header, an indented line is read
    // like any other.
    if (isIndented(line) && current_value_ != nullptr) return parseIndented(content);
    current_value_ = nullptr;
    if (content[0] == '[') return parseHeader(content);
    return parseProperty(content);
  }

  Status parseHeader(std::string_view content) {
    const auto comment = content.find_first_of("#;");
    if (comment != std::string_view::npos) content = trim(content.substr(0, comment));
    if (content.size() < 2 || content.back() != ']') return error("a section header must end with ']'");
    const auto inner = trim(content.substr(1, content.size() - 2));
    if (inner.empty()) return error("empty section name");
    current_section_ = sectionFor(inner);
    if (current_section_ != nullptr) current_section_->file = path_;
    // Set for dropped sections too: current_section_ is null both for those and before the first
    // header, and parseProperty rejects a setting only in the second case.
    in_section_ = true;
    return {};
  }

  // The section that the header text names, or nullptr for a section that is read and dropped.
  ConfigSection* sectionFor(std::string_view inner) {
    if (kind_ == ConfigFileKind::Credentials) {
      if (hasWhitespace(inner)) return nullptr;
      return &file_.profiles[std::string(inner)];
    }
    if (inner == "default") return &file_.profiles["default"];
    const auto space = inner.find_first_of(" \t");
    if (space == std::string_view::npos) return nullptr;
    const auto type = inner.substr(0, space);
    // For "profile   dev" the type is "profile" and the rest trims to "dev"; in "profile my dev"
    // the name still holds a space, so the section is dropped.
    const auto name = trim(inner.substr(space));
    if (hasWhitespace(name)) return nullptr;
    if (type == "profile") return &file_.profiles[std::string(name)];
    if (type == "sso-session") return &file_.sso_sessions[std::string(name)];
    if (type == "services") return &file_.services[std::string(name)];
    return nullptr;
  }

  Status parseProperty(std::string_view content) {
    if (!in_section_) return error("a setting appears before any section header");
    const auto separator = content.find_first_of("=:");
    if (separator == std::string_view::npos) return error("expected \"key = value\" or a section header");
    const auto key = toLower(trim(content.substr(0, separator)));
    if (key.empty()) return error("a setting has no name");
    const auto value = stripInlineComment(trim(content.substr(separator + 1)));
    // Settings of a dropped section land in dropped_, so their indented lines have somewhere to go
    // and are still checked for syntax.
    ConfigValue* target = &dropped_;
    if (current_section_ != nullptr) target = &current_section_->values[key];
    *target = ConfigValue{.value = std::string(value), .sub = {}};
    // The assignment above replaced the whole ConfigValue, so a repeated key also loses its
    // earlier sub-settings.
    current_value_ = target;
    return {};
  }

  // An indented line: a sub-property when the setting's value is empty, else a continuation.
  Status parseIndented(std::string_view content) {
    if (!current_value_->value.empty()) {
      current_value_->value += '\n';
      current_value_->value += content;
      return {};
    }
    const auto separator = content.find_first_of("=:");
    if (separator == std::string_view::npos) return error("expected an indented \"key = value\" sub-setting");
    const auto key = toLower(trim(content.substr(0, separator)));
    if (key.empty()) return error("a sub-setting has no name");
    // Stored with any '#' or ';' it contains, as only parseProperty cuts inline comments; a
    // repeated sub-key keeps the later value.
    current_value_->sub[key] = std::string(trim(content.substr(separator + 1)));
    return {};
  }

  Status error(std::string_view what) const {
    return std::unexpected(Error(fmt::format("malformed file {} line {}: {}", path_, line_number_, what)));
  }

  const std::string path_;
  const ConfigFileKind kind_;
  ConfigFile file_;
  int line_number_ = 0;
  bool in_section_ = false;
  ConfigSection* current_section_ = nullptr;
  ConfigValue* current_value_ = nullptr;
  ConfigValue dropped_;
};

}  // namespace

Result<ConfigFile> parseConfigFile(std::string_view text, std::string_view path, ConfigFileKind kind) {
  return Parser(path, kind).parse(text);
}

Result<ConfigFile> readConfigFile(const std::string& path, ConfigFileKind kind) {
  const auto what = kind == ConfigFileKind::Config ? "the shared config file" : "the shared credentials file";
  TV_TRY_ASSIGN(auto text, readBoundedFileIfPresent(path, kMaxConfigFileBytes, what));
  if (!text) return ConfigFile{};
  return parseConfigFile(*text, path, kind);
}

}  // namespace tv::aws
