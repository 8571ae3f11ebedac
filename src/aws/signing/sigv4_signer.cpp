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
#include <optional>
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

bool isSignable(std::string_view lowerName) {
  return std::ranges::find(kUnsignedHeaders, lowerName) == kUnsignedHeaders.end();
}

// SHA-256 of the empty payload: a GET's or HEAD's, hashed on every request otherwise.
constexpr std::string_view kEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Appends the value trimmed, every run of inner whitespace folded to one space.
void appendCanonicalValue(std::string& out, std::string_view value) {
  bool pendingSpace = false;
  bool any = false;
  for (char ch : value) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      pendingSpace = any;
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    any = true;
    out.push_back(ch);
  }
}

// A header to sign: its lower-cased name and its value as given.
struct SignedHeader {
  std::string name;
  std::string_view value;
};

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

void appendDigits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// "name:value\n" per name in order, values of one name joined by commas in the order given;
// the names joined by ';' into `signedNames`.
std::string canonicalHeaders(std::vector<SignedHeader>& headers, std::string& signedNames) {
  std::ranges::stable_sort(headers, {}, &SignedHeader::name);
  std::string out;
  out.reserve(256);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const bool sameName = i > 0 && headers[i].name == headers[i - 1].name;
    if (sameName) {
      out.back() = ',';
    } else {
      if (!signedNames.empty()) signedNames.push_back(';');
      signedNames.append(headers[i].name);
      out.append(headers[i].name).push_back(':');
    }
    appendCanonicalValue(out, headers[i].value);
    out.push_back('\n');
  }
  return out;
}

}  // namespace

std::string amzDate(Clock::TimePoint time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::string out;
  out.reserve(16);
  appendDigits(out, utc.tm_year + 1900, 4);
  appendDigits(out, utc.tm_mon + 1, 2);
  appendDigits(out, utc.tm_mday, 2);
  out.push_back('T');
  appendDigits(out, utc.tm_hour, 2);
  appendDigits(out, utc.tm_min, 2);
  appendDigits(out, utc.tm_sec, 2);
  out.push_back('Z');
  return out;
}

Result<SigningResult> signRequest(const HttpRequest& request, const Credentials& credentials,
                                  const SigningParams& params) {
  TV_TRY_ASSIGN(Url url, parseUrl(request.url));
  SigningResult result;
  const std::string date = amzDate(params.time);
  const std::string_view day = std::string_view(date).substr(0, 8);
  std::string scope;
  scope.append(day).append("/").append(params.region).append("/").append(params.service).append("/aws4_request");

  std::vector<SignedHeader> toSign;
  toSign.reserve(request.headers.size() + 4);
  bool hasHost = false;
  std::optional<std::string_view> contentHash;
  for (const auto& [name, value] : request.headers) {
    std::string key = toLower(name);
    if (key == "host") hasHost = true;
    if (key == "x-amz-content-sha256") contentHash = value;
    if (key == "x-amz-date" || key == "x-amz-security-token") continue;  // replaced below
    if (isSignable(key)) toSign.push_back({std::move(key), value});
  }
  // Added in this order; `toSign` points into the values, which the reserve keeps in place.
  result.headers.reserve(5);
  auto add = [&](std::string name, std::string value) {
    const auto& added = result.headers.emplace_back(std::move(name), std::move(value));
    toSign.push_back({toLower(added.first), added.second});
  };
  if (!hasHost) add("Host", url.hostHeader());
  add("X-Amz-Date", date);
  if (!credentials.SessionToken.empty()) add("X-Amz-Security-Token", credentials.SessionToken);
  const std::string payloadHash =
      contentHash ? std::string(*contentHash)
                  : (request.body.empty() ? std::string(kEmptyPayloadHash) : sha256Hex(request.body));
  if (params.s3 && !contentHash) add("X-Amz-Content-SHA256", payloadHash);

  const std::string headerBlock = canonicalHeaders(toSign, result.signed_headers);
  const std::string canonicalUri = params.s3 ? url.path : percentEncode(normalizePath(url.path), /*keepSlash=*/true);
  const std::string query = canonicalQuery(url.query);

  std::string& canonical = result.canonical_request;
  canonical.reserve(request.method.size() + canonicalUri.size() + query.size() + headerBlock.size() +
                    result.signed_headers.size() + payloadHash.size() + 5);
  for (char c : request.method) canonical.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  canonical.append("\n").append(canonicalUri).append("\n").append(query).append("\n").append(headerBlock);
  canonical.append("\n").append(result.signed_headers).append("\n").append(payloadHash);

  std::string& toSignText = result.string_to_sign;
  toSignText.reserve(kAlgorithm.size() + date.size() + scope.size() + 64 + 3);
  toSignText.append(kAlgorithm).append("\n").append(date).append("\n").append(scope).append("\n");
  toSignText.append(sha256Hex(canonical));

  const std::string key = params.keys ? params.keys->keyFor(credentials.SecretAccessKey, day, params.region, params.service)
                                      : deriveSigningKey(credentials.SecretAccessKey, day, params.region, params.service);
  result.signature = toHex(hmacSha256(key, toSignText));

  std::string authorization;
  authorization.reserve(kAlgorithm.size() + credentials.AccessKeyId.size() + scope.size() +
                        result.signed_headers.size() + result.signature.size() + 48);
  authorization.append(kAlgorithm).append(" Credential=").append(credentials.AccessKeyId).append("/").append(scope);
  authorization.append(", SignedHeaders=").append(result.signed_headers).append(", Signature=").append(result.signature);
  result.headers.emplace_back("Authorization", std::move(authorization));
  return result;
}

}  // namespace tv::aws
