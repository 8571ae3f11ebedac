#pragma once
// The single sign-on token cache that "aws sso login" writes: ~/.aws/sso/cache/<sha1>.json, where
// <sha1> is the lower-case hex SHA-1 of the sso-session's name, or of the start URL for a legacy
// profile. This layer reads it, and writes a refreshed token back (a new private file beside it,
// then rename).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace tv::aws {

struct SsoToken {
  std::string access_token;
  std::chrono::system_clock::time_point expires_at;
  std::optional<std::string> refresh_token;
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  std::optional<std::chrono::system_clock::time_point> registration_expires_at;
  nlohmann::json document;  // everything the file holds, kept when writing back
};

// The largest cache file read: a real one holds a few kilobytes of tokens.
inline constexpr std::size_t kMaxSsoTokenFileBytes = 1u << 20;

std::string ssoTokenCachePath(const std::string& cache_dir, const std::string& key);

// An error names the file, never its content.
Result<SsoToken> readSsoToken(const std::string& path);
Status writeSsoToken(const std::string& path, const SsoToken& token);

// RFC 3339 UTC, as the cache writes it: "2026-01-01T00:00:00Z".
std::string formatRfc3339(std::chrono::system_clock::time_point time);

}  // namespace tv::aws
