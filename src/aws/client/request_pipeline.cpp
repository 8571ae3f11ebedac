// One operation call: resolve the endpoint (once per client), resolve the credentials, then for
// each attempt build the HTTP request, sign it for the current (skew-corrected) time, send it and
// judge the answer. A failure is classified; transient and throttling failures are retried while
// attempts and the retry quota last, with a jittered backoff slept on the injected clock.
// The Date header of every answer teaches the host's clock skew, shared by every client of the host;
// clock-skew rejections teach it at once and are retried once.

#include "aws/client/request_pipeline.h"

#include <algorithm>

#include "aws/client/user_agent.h"
#include "aws/endpoints/endpoint_resolver.h"
#include "aws/http/curl_http_client.h"
#include "aws/http/uri.h"
#include "aws/protocol/error_parser.h"
#include "aws/retry/clock_skew.h"
#include "aws/retry/clock_skew_table.h"
#include "aws/retry/failure_class.h"
#include "aws/retry/retry_strategy.h"
#include "aws/signing/sigv4_signer.h"

namespace tv::aws {

namespace {

constexpr std::string_view kNoCredentials =
    "no AWS credentials are configured: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, choose a profile with "
    "credentials (AWS_PROFILE, ~/.aws/credentials or ~/.aws/config), or sign in with aws sso login";

std::string encodeQuery(const std::vector<std::pair<std::string, std::string>>& query) {
  std::string out;
  for (const auto& [name, value] : query) {
    if (!out.empty()) out.push_back('&');
    out.append(percentEncode(name));
    if (!value.empty()) out.append("=").append(percentEncode(value));
  }
  return out;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

std::string requestIdOf(const AwsErrorInfo& info, const HttpResponse& response) {
  if (!info.request_id.empty()) return info.request_id;
  for (auto name : {"x-amzn-RequestId", "x-amz-request-id", "x-amzn-requestid"}) {
    if (auto value = response.header(name)) return *value;
  }
  return {};
}

// The outcome of one failed attempt, ready to become the operation's error.
struct AttemptError {
  AttemptFailure failure;
  std::string text;
  std::optional<AwsErrorDetails> details;
  std::optional<std::string> retry_after;
  std::optional<std::string> date;
};

AttemptError responseError(Protocol protocol, const HttpResponse& response) {
  AwsErrorInfo info = parseErrorResponse(protocol, response);
  AttemptError error;
  error.failure.http_status = response.status;
  error.failure.code = info.code;
  AwsErrorDetails details{info.code, response.status, requestIdOf(info, response)};
  error.text = fmt::format("https response error StatusCode: {}, RequestID: {}, api error {}", response.status,
                           details.request_id, info.code);
  if (!info.message.empty()) error.text += ": " + info.message;
  error.details = std::move(details);
  error.retry_after = response.header("x-amz-retry-after");
  error.date = response.header("Date");
  return error;
}

AttemptError transportError(const TransportError& failure) {
  AttemptError error;
  error.failure.transport = failure.kind;
  error.text = "https request failed: " + failure.message;
  return error;
}

}  // namespace

struct RequestPipeline::State {
  State(ServiceInfo serviceInfo, ClientConfig clientConfig)
      : service(std::move(serviceInfo)),
        config(std::move(clientConfig)),
        http(config.http ? config.http : sharedHttpClient(config.ca_bundle)),
        clock(config.clock ? config.clock : systemClock()),
        endpoint(resolveEndpoint(service, config)),
        skews(config.clock_skews ? config.clock_skews : processClockSkews()),
        skew(skews->forHost(endpoint ? endpoint->base_url : std::string())),
        retry(config.retry_mode, config.max_attempts),
        is_s3(serviceEnvironmentKey(service.service_id) == "S3"),
        user_agent(userAgent(config.retry_mode)) {}

  void observeServerTime(const HttpResponse& response) const {
    if (auto date = response.header("Date")) {
      if (auto serverTime = parseHttpDate(*date)) skew.observe(*serverTime, clock->now());
    }
  }

  ServiceInfo service;
  ClientConfig config;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<const Clock> clock;
  Result<Endpoint> endpoint;
  std::shared_ptr<ClockSkewTable> skews;
  ClockSkew& skew;
  RetryStrategy retry;
  bool is_s3;
  std::string user_agent;
  SigningKeyCache signing_keys;
};

RequestPipeline::RequestPipeline(ServiceInfo service, ClientConfig config)
    : state_(std::make_unique<State>(std::move(service), std::move(config))) {}

RequestPipeline::~RequestPipeline() = default;

const ClientConfig& RequestPipeline::config() const { return state_->config; }

// One call on its way through its attempts.
struct RequestPipeline::Call {
  explicit Call(const OperationRequest& operation) : request(operation) {}

  const OperationRequest& request;
  std::string url;
  Credentials credentials;
  int attempt = 0;
  std::optional<int> last_retry_cost;
  bool skew_retried = false;
  std::optional<Result<HttpResponse>> outcome;  // set once the call is over
  std::chrono::milliseconds backoff{0};         // to wait before its next attempt
};

std::unexpected<Error> RequestPipeline::failure(const Call& call, std::string text,
                                                std::optional<AwsErrorDetails> details) const {
  std::string message = fmt::format("operation error {}: {}, {}", state_->service.service_id, call.request.name, text);
  return std::unexpected(details ? Error(std::move(message), std::move(*details)) : Error(std::move(message)));
}

// Resolves what every attempt of the call shares; on failure the call is over.
void RequestPipeline::begin(Call& call) const {
  State& s = *state_;
  const OperationRequest& request = call.request;
  if (!s.endpoint) return void(call.outcome = failure(call, s.endpoint.error().text()));
  auto url = requestUrl(*s.endpoint, s.service, request.bucket, request.path, encodeQuery(request.query));
  if (!url) return void(call.outcome = failure(call, url.error().text()));
  call.url = std::move(*url);
  if (request.is_unsigned) return;
  if (!s.config.credentials) return void(call.outcome = failure(call, std::string(kNoCredentials)));
  auto resolved = s.config.credentials->resolve();
  if (!resolved) return void(call.outcome = failure(call, "failed to retrieve credentials: " + resolved.error().text()));
  call.credentials = std::move(*resolved);
}

// The HTTP request of the call's next attempt, signed for now; nothing when signing failed and
// the call is over.
std::optional<HttpRequest> RequestPipeline::nextAttempt(Call& call) const {
  State& s = *state_;
  const OperationRequest& request = call.request;
  ++call.attempt;
  HttpRequest http{request.method, call.url, {}, request.body};
  http.headers.reserve(request.headers.size() + 6);  // the agent and up to five from signing
  http.headers.insert(http.headers.end(), request.headers.begin(), request.headers.end());
  // The SDKs' optional amz-sdk-invocation-id and amz-sdk-request are not sent: no service needs
  // them, and libcurl 7.88 writes every byte of a request's head through its formatter.
  http.headers.emplace_back("User-Agent", s.user_agent);
  if (!request.is_unsigned) {
    SigningParams params{s.endpoint->signing_region, s.service.signing_name, s.skew.adjust(s.clock->now()), s.is_s3,
                         &s.signing_keys};
    auto signature = signRequest(http, call.credentials, params);
    if (!signature) {
      call.outcome = failure(call, signature.error().text());
      return std::nullopt;
    }
    for (auto& header : signature->headers) http.headers.push_back(std::move(header));
  }
  return http;
}

// Takes an attempt's outcome: the call is over (its outcome is set), or it is to be tried again
// after its backoff.
void RequestPipeline::judge(Call& call, std::expected<HttpResponse, TransportError> sent) const {
  State& s = *state_;
  if (sent) s.observeServerTime(*sent);
  if (sent && isSuccess(sent->status)) {
    s.retry.recordSuccess(call.last_retry_cost);
    call.outcome = std::move(*sent);
    return;
  }
  AttemptError error = sent ? responseError(s.service.protocol, *sent) : transportError(sent.error());

  FailureClass kind = classifyFailure(error.failure);
  bool retryable = isRetryable(kind);
  const std::string& code = error.failure.code;
  if (!retryable && !call.skew_retried && error.date && (isClockSkewCode(code) || isSignatureRejectionCode(code))) {
    if (auto serverTime = parseHttpDate(*error.date)) {
      auto skew = s.skew.learn(*serverTime, s.clock->now());
      retryable = isClockSkewCode(code) || std::chrono::abs(skew) > ClockSkew::kSignificant;
      call.skew_retried = retryable;
      if (retryable) kind = FailureClass::Transient;
    }
  }
  const int maxAttempts = s.retry.maxAttempts();
  if (!retryable) return void(call.outcome = failure(call, std::move(error.text), std::move(error.details)));
  if (call.attempt >= maxAttempts)
    return void(call.outcome = failure(call, fmt::format("exceeded maximum number of attempts, {}, {}", maxAttempts, error.text),
                                       std::move(error.details)));
  call.last_retry_cost = s.retry.acquireRetryToken(kind);
  if (!call.last_retry_cost)
    return void(call.outcome = failure(
                    call, fmt::format("retry quota exceeded, {} available, {}", s.retry.availableTokens(), error.text),
                    std::move(error.details)));
  call.backoff = s.retry.backoff(call.attempt - 1, kind, error.retry_after);
}

Result<HttpResponse> RequestPipeline::invoke(const OperationRequest& request) {
  Call call(request);
  begin(call);
  while (!call.outcome) {
    auto http = nextAttempt(call);
    if (!http) break;
    judge(call, state_->http->send(*http));
    if (!call.outcome) state_->clock->sleepFor(call.backoff);
  }
  return std::move(*call.outcome);
}

std::vector<Result<HttpResponse>> RequestPipeline::invokeAll(std::span<const OperationRequest> requests) {
  std::vector<Call> calls;
  calls.reserve(requests.size());
  for (const OperationRequest& request : requests) begin(calls.emplace_back(request));
  // Every round sends the next attempt of each call still going, together; the calls to be tried
  // again wait for the longest of their backoffs, then go in the next round.
  for (;;) {
    std::vector<Call*> round;
    std::vector<HttpRequest> attempts;
    for (Call& call : calls) {
      if (call.outcome) continue;
      auto http = nextAttempt(call);
      if (!http) continue;
      round.push_back(&call);
      attempts.push_back(std::move(*http));
    }
    if (round.empty()) break;
    auto sent = state_->http->sendAll(attempts);
    std::chrono::milliseconds wait{0};
    for (std::size_t i = 0; i < round.size(); ++i) {
      judge(*round[i], std::move(sent[i]));
      if (!round[i]->outcome) wait = std::max(wait, round[i]->backoff);
    }
    if (std::ranges::all_of(calls, [](const Call& call) { return call.outcome.has_value(); })) break;
    state_->clock->sleepFor(wait);
  }
  std::vector<Result<HttpResponse>> outcomes;
  outcomes.reserve(calls.size());
  for (Call& call : calls) outcomes.push_back(std::move(*call.outcome));
  return outcomes;
}

}  // namespace tv::aws
