#pragma once
// The environment seam: configuration code reads variables through an Environment, so tests give
// it a fixed set of variables instead of changing the process's own.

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

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace tv
