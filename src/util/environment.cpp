#include "util/environment.h"

#include <cstdlib>

namespace tv {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

}  // namespace

const Environment& processEnvironment() {
  static const ProcessEnvironment environment;
  return environment;
}

}  // namespace tv
