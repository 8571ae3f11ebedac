#include "aws/credentials/sso_token_cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <ctime>

#include "aws/credentials/role_credentials.h"
#include "aws/protocol/json_document.h"
#include "aws/protocol/timestamp.h"

namespace tv::aws {

std::string ssoTokenCachePath(const std::string& cache_dir, const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha1(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return cache_dir + "/" + hex + ".json";
}

std::string formatRfc3339(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Result<SsoToken> readSsoToken(const std::string& path) {
  TV_TRY_ASSIGN(auto text, readTextFile(path, "the SSO token cache file"));
  SsoToken token;
  auto document = json::parseDocument(text);
  if (!document && document.error().failure == json::ParseFailure::TooDeep)
    return failf("the SSO token cache file {} holds {}", path, json::tooDeepText());
  if (document) token.document = std::move(*document);
  if (!token.document.is_object()) return failf("the SSO token cache file {} is not a JSON object", path);
  auto field = [&](const char* name) -> std::optional<std::string> {
    auto it = token.document.find(name);
    if (it == token.document.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  auto access_token = field("accessToken");
  auto expires_at = field("expiresAt");
  if (!access_token || !expires_at) return failf("the SSO token cache file {} lacks accessToken or expiresAt", path);
  token.access_token = *access_token;
  auto expiry = parseIso8601(*expires_at);
  if (!expiry) return failf("the SSO token cache file {} has an invalid expiresAt", path);
  token.expires_at = *expiry;
  token.refresh_token = field("refreshToken");
  token.client_id = field("clientId");
  token.client_secret = field("clientSecret");
  if (auto registration = field("registrationExpiresAt")) {
    if (auto time = parseIso8601(*registration)) token.registration_expires_at = *time;
  }
  return token;
}

Status writeSsoToken(const std::string& path, const SsoToken& token) {
  nlohmann::json document = token.document;
  document["accessToken"] = token.access_token;
  document["expiresAt"] = formatRfc3339(token.expires_at);
  if (token.refresh_token) document["refreshToken"] = *token.refresh_token;
  const std::string temporary = path + ".tmp";
  const std::string text = document.dump();
  // Created private, so the token is never readable by others, not even for a moment.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return failf("failed to write the SSO token cache file {}: {}", temporary, std::strerror(errno));
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written) {
    std::remove(temporary.c_str());
    return failf("failed to write the SSO token cache file {}", temporary);
  }
  struct stat original{};
  const mode_t mode = ::stat(path.c_str(), &original) == 0 ? (original.st_mode & 07777) : 0600;
  ::chmod(temporary.c_str(), mode);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return failf("failed to replace the SSO token cache file {}", path);
  }
  return {};
}

}  // namespace tv::aws
