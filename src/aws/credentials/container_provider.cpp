/*
 * Fetches credentials over HTTP from a container's credential endpoint. containerSettingsFrom
 * turns the environment into a URL and an optional token, and refuses plain http to hosts outside
 * a fixed set. The provider then builds one request per resolve(), rereading the token file if
 * there is one, and sends it up to three times. A 200 answer goes to parse() and ends the loop
 * whether or not it parses; failures leave resolve() through wrap(), which adds the URL.
 */
#include "aws/credentials/container_provider.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "aws/credentials/metadata_http.h"
#include "aws/credentials/role_credentials.h"
#include "aws/credentials/static_provider.h"
#include "aws/protocol/json_document.h"
#include "base/bounded_file.h"
#include "base/text.h"

namespace tv::aws {
namespace {

constexpr const char* kEcsHost = "http://169.254.170.2";
constexpr int kAttempts = 3;
// An authorization token travels in a header; a file far larger than any header is no token.
constexpr std::size_t kMaxContainerTokenBytes = 64 * 1024;

// The host of an http(s) URL, without brackets for IPv6 and without the port.
std::string hostOf(std::string_view url) {
  auto rest = url.substr(url.find("://") + 3);
  // The path is cut off before the search for '@', so an '@' in a path or query is not taken for
  // the end of user information.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 address has colons of its own, so it must be handled before the cut at ':'; "[::1]:80"
  // gives "::1".
  if (rest.starts_with('[')) return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}

bool isAllowedHttpHost(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "169.254.170.2" || host == "169.254.170.23" ||
      host == "fd00:ec2::23")
    return true;
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

// A line break would end the header early and let the rest of the value be read as further
// headers.
Status checkHeaderValue(const std::string& value, std::string_view origin) {
  if (value.find_first_of("\r\n") != std::string::npos) return failf("{} contains a line break", origin);
  return {};
}

}  // namespace

Result<std::optional<ContainerSettings>> containerSettingsFrom(const Environment& env) {
  ContainerSettings settings;
  // The relative URI wins: when both variables are set, the full one is not looked at. "v2/creds"
  // and "/v2/creds" give the same URL.
  if (auto relative = env.getNonEmpty("AWS_CONTAINER_CREDENTIALS_RELATIVE_URI")) {
    settings.url = kEcsHost + (relative->starts_with('/') ? *relative : "/" + *relative);
  } else if (auto full = env.getNonEmpty("AWS_CONTAINER_CREDENTIALS_FULL_URI")) {
    // Without "://" the scheme comes out empty and is refused below, so hostOf() can rely on
    // finding the separator.
    const auto scheme = toLower(full->substr(0, full->find("://") == std::string::npos ? 0 : full->find("://")));
    if (scheme != "http" && scheme != "https")
      return failf("AWS_CONTAINER_CREDENTIALS_FULL_URI {:?} is not an http or https URL", *full);
    if (scheme == "http" && !isAllowedHttpHost(hostOf(*full)))
      return failf("AWS_CONTAINER_CREDENTIALS_FULL_URI {:?} uses http to host {}: only https, loopback addresses and "
                   "the ECS and EKS credential agents are allowed",
                   *full, hostOf(*full));
    settings.url = *full;
  } else {
    return std::nullopt;
  }
  settings.token_file = env.getNonEmpty("AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE");
  settings.token = env.getNonEmpty("AWS_CONTAINER_AUTHORIZATION_TOKEN");
  if (settings.token) TV_TRY(checkHeaderValue(*settings.token, "AWS_CONTAINER_AUTHORIZATION_TOKEN"));
  return settings;
}

namespace {

class ContainerProvider final : public CredentialsProvider {
 public:
  ContainerProvider(ContainerSettings settings, std::shared_ptr<HttpClient> http, std::shared_ptr<const Clock> clock)
      : settings_(std::move(settings)),
        http_(http ? std::move(http) : metadataHttpClient()),
        clock_(clock ? std::move(clock) : systemClock()) {}

  Result<Credentials> resolve() override {
    auto request = buildRequest();
    if (!request) return std::unexpected(wrap(std::move(request).error()));
    Error last("no attempt made");
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      if (attempt > 1) clock_->sleepFor(std::chrono::seconds(1));
      auto response = http_->send(*request);
      if (!response) {
        last = Error(response.error().message);
        if (response.error().kind == TransportErrorKind::TooLarge) break;
        continue;
      }
      if (response->status == 200) {
        auto credentials = parse(response->body);
        if (!credentials) return std::unexpected(wrap(std::move(credentials).error()));
        return credentials;
      }
      last = Error(fmt::format("HTTP status {}{}", response->status, errorDetail(response->body)));
      // Of the other statuses only 429 and those from 500 up are retried: a 503 is asked for up to
      // three times, a 404 ends the loop after one.
      if (response->status < 500 && response->status != 429) break;
    }
    return std::unexpected(wrap(std::move(last)));
  }

 private:
  Result<HttpRequest> buildRequest() const {
    HttpRequest request{"GET", settings_.url, {{"Accept", "application/json"}}, ""};
    std::optional<std::string> token = settings_.token;
    if (settings_.token_file) {
      // The file's content replaces any token from the environment; a read failure ends resolve()
      // before a request is sent.
      TV_TRY_ASSIGN(token,
                    readBoundedFile(*settings_.token_file, kMaxContainerTokenBytes, "container authorization token file"));
      // Trimmed before the check, so the value tested for line breaks is the one that is sent.
      token = std::string(trim(*token));
      TV_TRY(checkHeaderValue(*token, "the container authorization token file"));
    }
    if (token) request.headers.emplace_back("Authorization", *token);
    return request;
  }

  // The agent's own explanation, when it gives one as {"code": ..., "message": ...}.
  static std::string errorDetail(const std::string& body) {
    auto parsed = json::parseDocument(body);
    if (!parsed || !parsed->is_object()) return {};
    const nlohmann::json& document = *parsed;
    std::string detail;
    // With both fields the error reads, for example, "HTTP status 403: AccessDenied: not allowed";
    // a field that is missing or not a string is left out.
    for (const char* key : {"code", "message"}) {
      auto it = document.find(key);
      if (it != document.end() && it->is_string()) detail += ": " + it->get<std::string>();
    }
    return detail;
  }

  static Result<Credentials> parse(const std::string& body) {
    auto parsed = json::parseDocument(body);
    // Handled apart, since the next check would report such an answer as not being a JSON object.
    if (!parsed && parsed.error().failure == json::ParseFailure::TooDeep) return failf("the answer is {}", json::tooDeepText());
    if (!parsed || !parsed->is_object()) return fail("the answer is not a JSON object");
    const nlohmann::json& document = *parsed;
    // Missing, non-string and empty values come back alike as an empty string, so the checks below
    // need only test for empty.
    auto field = [&](const char* name) {
      auto it = document.find(name);
      return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (field("AccessKeyId").empty() || field("SecretAccessKey").empty())
      return fail("the answer lacks AccessKeyId or SecretAccessKey");
    if (field("Expiration").empty()) return makeCredentials(field("AccessKeyId"), field("SecretAccessKey"), field("Token"));
    return temporaryCredentials(field("AccessKeyId"), field("SecretAccessKey"), field("Token"), field("Expiration"));
  }

  Error wrap(Error cause) const {
    return Error::wrap(std::move(cause), "failed to get container credentials from {}", settings_.url);
  }

  const ContainerSettings settings_;
  const std::shared_ptr<HttpClient> http_;
  const std::shared_ptr<const Clock> clock_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeContainerProvider(ContainerSettings settings, std::shared_ptr<HttpClient> http,
                                                           std::shared_ptr<const Clock> clock) {
  return std::make_shared<ContainerProvider>(std::move(settings), std::move(http), std::move(clock));
}

}  // namespace tv::aws
