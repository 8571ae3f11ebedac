// SigV4 in the order AWS defines it: canonical request (method, canonical URI, canonical query,
// canonical headers, signed header names, payload hash), then the string to sign over its
// SHA-256, then an HMAC chain that derives the signing key from the secret, date, region and
// service. Headers that proxies or the transport may rewrite (User-Agent, Expect, ...) and the
// per-attempt SDK headers are never signed.

#include "aws/signing/sigv4_signer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <map>
#include <vector>

#include "aws/http/uri.h"
#include "aws/signing/digest.h"
#include "base/text.h"

namespace tv::aws {

namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

constexpr std::array<std::string_view, 16> kUnsignedHeaders = {
    "authorization", "connection",        "expect",     "keep-alive",
    "proxy-authenticate", "proxy-authorization", "te", "trailer",
    "transfer-encoding",  "upgrade",       "user-agent", "x-amzn-trace-id",
    "amz-sdk-invocation-id", "amz-sdk-request", "content-length", "accept"};

bool isSignable(const std::string& lowerName) {
  return std::ranges::find(kUnsignedHeaders, lowerName) == kUnsignedHeaders.end();
}

// Trims the value and folds every run of inner whitespace to one space.
std::string canonicalHeaderValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  bool pendingSpace = false;
  for (char ch : value) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    out.push_back(ch);
  }
  return out;
}

// Removes "." and empty segments and resolves "..", keeping a leading and a trailing slash.
std::string normalizePath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = path.front() == '/' ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  if (path.back() == '/' && !segments.empty()) out.push_back('/');
  return out;
}

std::string canonicalQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start < query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    auto pair = query.substr(start, end - start);
    if (!pair.empty()) {
      auto equals = pair.find('=');
      auto name = pair.substr(0, equals);
      auto value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
      pairs.emplace_back(percentEncode(percentDecode(name)), percentEncode(percentDecode(value)));
    }
    start = end + 1;
  }
  std::ranges::sort(pairs);
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out.append(name).append("=").append(value);
  }
  return out;
}

std::string scopeDate(std::string_view amzDateText) { return std::string(amzDateText.substr(0, 8)); }

}  // namespace

std::string amzDate(Clock::TimePoint time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
  return buffer;
}

Result<SigningResult> signRequest(const HttpRequest& request, const Credentials& credentials,
                                  const SigningParams& params) {
  TV_TRY_ASSIGN(Url url, parseUrl(request.url));
  SigningResult result;
  const std::string date = amzDate(params.time);
  const std::string scope = fmt::format("{}/{}/{}/aws4_request", scopeDate(date), params.region, params.service);

  // Lower-cased name -> values in order of appearance.
  std::map<std::string, std::vector<std::string>> toSign;
  bool hasHost = false;
  std::optional<std::string> contentHash;
  for (const auto& [name, value] : request.headers) {
    std::string key = toLower(name);
    if (key == "host") hasHost = true;
    if (key == "x-amz-content-sha256") contentHash = value;
    if (key == "x-amz-date" || key == "x-amz-security-token") continue;  // replaced below
    if (isSignable(key)) toSign[key].push_back(value);
  }
  auto add = [&](std::string name, std::string value) {
    toSign[toLower(name)].push_back(value);
    result.headers.emplace_back(std::move(name), std::move(value));
  };
  if (!hasHost) add("Host", url.hostHeader());
  add("X-Amz-Date", date);
  if (!credentials.SessionToken.empty()) add("X-Amz-Security-Token", credentials.SessionToken);
  std::string payloadHash = contentHash ? *contentHash : sha256Hex(request.body);
  if (params.s3 && !contentHash) add("X-Amz-Content-SHA256", payloadHash);

  std::string canonicalHeaders;
  for (const auto& [name, values] : toSign) {
    if (!result.signed_headers.empty()) result.signed_headers.push_back(';');
    result.signed_headers.append(name);
    canonicalHeaders.append(name).push_back(':');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) canonicalHeaders.push_back(',');
      canonicalHeaders.append(canonicalHeaderValue(values[i]));
    }
    canonicalHeaders.push_back('\n');
  }

  std::string method = request.method;
  std::ranges::transform(method, method.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string canonicalUri = params.s3 ? url.path : percentEncode(normalizePath(url.path), /*keepSlash=*/true);

  result.canonical_request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", method, canonicalUri, canonicalQuery(url.query),
                                         canonicalHeaders, result.signed_headers, payloadHash);
  result.string_to_sign =
      fmt::format("{}\n{}\n{}\n{}", kAlgorithm, date, scope, sha256Hex(result.canonical_request));

  const std::string day = scopeDate(date);
  const std::string key = params.keys ? params.keys->keyFor(credentials.SecretAccessKey, day, params.region, params.service)
                                      : deriveSigningKey(credentials.SecretAccessKey, day, params.region, params.service);
  result.signature = toHex(hmacSha256(key, result.string_to_sign));

  result.headers.emplace_back("Authorization",
                              fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm,
                                          credentials.AccessKeyId, scope, result.signed_headers, result.signature));
  return result;
}

}  // namespace tv::aws
