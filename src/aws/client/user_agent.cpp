#include "aws/client/user_agent.h"

#include <sys/utsname.h>

#include <fmt/format.h>

namespace tv::aws {

namespace {

std::string_view modeName(RetryMode mode) {
  switch (mode) {
    case RetryMode::Standard: return "standard";
    case RetryMode::Legacy: return "legacy";
    case RetryMode::Adaptive: return "adaptive";
  }
  return "standard";
}

// A User-Agent token value may not hold spaces or '/'.
std::string tokenValue(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(c == ' ' || c == '/' ? '-' : c);
  return out;
}

}  // namespace

std::string userAgent(RetryMode mode) {
  utsname system{};
  std::string release = uname(&system) == 0 ? tokenValue(system.release) : "unknown";
  return fmt::format("{}/{} ua/2.1 os/linux#{} lang/cpp#23 cfg/retry-mode#{}", kToolName, kToolVersion, release,
                     modeName(mode));
}

}  // namespace tv::aws
