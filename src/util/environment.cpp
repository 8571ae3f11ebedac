/*
 * Reads variables and the password database for the real process, and chooses the home directory
 * for any Environment. homeDirectory goes through the virtual calls, so a test's fixed set takes
 * the same path as the process. An empty or relative HOME falls through to the database and does
 * not end the search.
 */
#include "util/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tv {
namespace {

bool isAbsolute(const std::string& path) { return path.starts_with('/'); }

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::optional<std::string> passwordDatabaseHome() const override {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure to suggest, so the buffer then starts at 4096 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int status = 0;
    // The buffer grows while the entry does not fit, up to a bound no real entry reaches.
    while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
    }
    // A user without an entry is reported as status 0 with a null result, so both are tested.
    if (status != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
  }
};

}  // namespace

std::optional<std::string> Environment::homeDirectory() const {
  if (auto home = getNonEmpty("HOME"); home && isAbsolute(*home)) return home;
  if (auto home = passwordDatabaseHome(); home && isAbsolute(*home)) return home;
  return std::nullopt;
}

const Environment& processEnvironment() {
  static const ProcessEnvironment environment;
  return environment;
}

}  // namespace tv
