/*
 * Finds, reads and rewrites the token files of the single sign-on cache. Reading keeps the whole
 * JSON document beside the fields it extracts, and writing puts the changed fields back into a
 * copy of that document, so members this code does not know survive a refresh. The new text goes
 * to a temporary file that is then renamed, which means a reader sees either the old file or the
 * new one.
 */
#include "aws/credentials/sso_token_cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "aws/credentials/role_credentials.h"
#include "aws/protocol/json_document.h"
#include "aws/protocol/timestamp.h"
#include "base/bounded_file.h"

namespace tv::aws {

std::string ssoTokenCachePath(const std::string& cache_dir, const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha1(), nullptr);
  std::string hex;
  // Two digits for each byte, so the byte 10 gives "0a" and the 20 bytes of a SHA-1 give 40
  // characters.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return cache_dir + "/" + hex + ".json";
}

// Fractions of a second are lost here, so a time read back can be up to a second earlier than the
// one written.
std::string formatRfc3339(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Result<SsoToken> readSsoToken(const std::string& path) {
  TV_TRY_ASSIGN(auto text, readBoundedFile(path, kMaxSsoTokenFileBytes, "the SSO token cache file"));
  SsoToken token;
  auto document = json::parseDocument(text);
  if (!document && document.error().failure == json::ParseFailure::TooDeep)
    return failf("the SSO token cache file {} holds {}", path, json::tooDeepText());
  // After any other parse failure the document stays null, and the object test below reports it.
  if (document) token.document = std::move(*document);
  if (!token.document.is_object()) return failf("the SSO token cache file {} is not a JSON object", path);
  // An empty string counts as absent, as does a value that is not a string, so callers need to
  // test only the optional.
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
    // An unreadable registration time does not fail the read; the field simply stays unset.
    if (auto time = parseIso8601(*registration)) token.registration_expires_at = *time;
  }
  return token;
}

namespace {

// Writes `text` to a new file next to `path` and renames it over `path`. The file is made by
// mkostemp: a fresh name, created exclusively with mode 0600, so a symlink planted in the cache
// directory is never followed and the token is never readable by others, not even for a moment.
Status replaceFile(const std::string& path, const std::string& text) {
  // Made in the same directory, hence on the same file system, which rename() needs. mkostemp
  // fills in the X characters in place, so afterwards this holds the real name.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failf("failed to write the SSO token cache file {}: {}", path, std::strerror(errno));
  bool written = true;
  // write() may take only part of the text, so `done` tracks how much is out and the loop goes on
  // from there. A signal before any byte is written just repeats the call.
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that the cache name does not come to point at data that has not
  // reached the disk.
  written = written && ::fsync(fd) == 0;
  // close() stands first in the condition so that it runs even after a failed write; its own
  // failure also discards the temporary file.
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return failf("failed to write the SSO token cache file {}", temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return failf("failed to replace the SSO token cache file {}", path);
  }
  return {};
}

}  // namespace

Status writeSsoToken(const std::string& path, const SsoToken& token) {
  nlohmann::json document = token.document;
  document["accessToken"] = token.access_token;
  document["expiresAt"] = formatRfc3339(token.expires_at);
  // Without a refresh token the document's own member, if it has one, is left as it was.
  if (token.refresh_token) document["refreshToken"] = *token.refresh_token;
  return replaceFile(path, document.dump());
}

}  // namespace tv::aws
