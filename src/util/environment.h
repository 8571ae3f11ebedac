#pragma once
// The environment seam: configuration code reads variables (and the user's home directory)
// through an Environment, so tests give it a fixed set instead of changing the process's own.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nothing when it is unset.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // The value when it is set and non-empty, or nothing.
  std::optional<std::string> getNonEmpty(std::string_view name) const {
    auto value = get(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  }
  // The home directory of the user running the process, as the password database has it, or
  // nothing. The process environment asks the database; a test environment knows none.
  virtual std::optional<std::string> passwordDatabaseHome() const { return std::nullopt; }

  // The home directory as the AWS SDKs find it: HOME, else the password database. Only an
  // absolute path counts, so a file "in the home directory" is never looked up relative to the
  // working directory. Nothing when there is none.
  std::optional<std::string> homeDirectory() const;
};

// The process's own environment.
const Environment& processEnvironment();

// A fixed set of variables, for tests.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> get(std::string_view name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
  void unset(std::string_view name) {
    if (auto it = vars_.find(name); it != vars_.end()) vars_.erase(it);
  }

  std::optional<std::string> passwordDatabaseHome() const override { return password_home_; }
  void setPasswordDatabaseHome(std::optional<std::string> home) { password_home_ = std::move(home); }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
  std::optional<std::string> password_home_;
};

}  // namespace tv
