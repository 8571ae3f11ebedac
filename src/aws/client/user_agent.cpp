#include "aws/client/user_agent.h"

#include <sys/utsname.h>

#include <fmt/format.h>

#if !defined(TV_AWS_PRODUCT_NAME) || !defined(TV_AWS_PRODUCT_VERSION)
#error "the build defines TV_AWS_PRODUCT_NAME and TV_AWS_PRODUCT_VERSION for the User-Agent"
#endif

namespace tv::aws {

namespace {

constexpr std::string_view kProductName = TV_AWS_PRODUCT_NAME;
constexpr std::string_view kProductVersion = TV_AWS_PRODUCT_VERSION;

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

// The kernel's release does not change while the process runs: asked once, not for every client.
const std::string& kernelRelease() {
  static const std::string release = [] {
    utsname system{};
    return uname(&system) == 0 ? tokenValue(system.release) : std::string("unknown");
  }();
  return release;
}

}  // namespace

std::string userAgent(RetryMode mode) {
  return fmt::format("{}/{} ua/2.1 os/linux#{} lang/cpp#23 cfg/retry-mode#{}", kProductName, kProductVersion,
                     kernelRelease(), modeName(mode));
}

}  // namespace tv::aws
