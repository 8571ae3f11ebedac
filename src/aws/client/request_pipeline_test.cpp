/*
 * Drives RequestPipeline end to end with no network and no real waiting: a fake transport plays
 * back scripted answers and keeps the requests it was handed, and a fake clock stands still until
 * the pipeline sleeps on it. Fixture wires both into a ClientConfig with fixed credentials and a
 * skew table of its own. A test scripts the answers, builds one or more pipelines from that
 * config, invokes them, then reads the outcome, the recorded requests and the recorded sleeps. As
 * time moves by backoffs alone, the signing dates in the requests are predictable.
 */
#include "aws/client/request_pipeline.h"

#include <gtest/gtest.h>


#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "aws/http/curl_http_client.h"
#include "aws/retry/clock_skew_table.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;

// Answers with a scripted list of outcomes (the last one repeats) and records every request.
class ScriptedHttp final : public HttpClient {
 public:
  using Outcome = std::expected<HttpResponse, TransportError>;
  // The script needs at least one outcome: send subtracts 1 from its size, which would wrap round
  // for an empty list.
  explicit ScriptedHttp(std::vector<Outcome> script) : script_(std::move(script)) {}

  Outcome send(const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The request is already recorded here, so the first one gets index 0. With two outcomes, the
    // third request and those after it stay at index 1.
    auto index = std::min(requests_.size() - 1, script_.size() - 1);
    return script_[index];
  }
  // Hands out a copy made under the lock, so a test can go on reading it whatever is sent later.
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::vector<Outcome> script_;
  // Mutable so that the const reader can lock it; the concurrency test calls send from eight
  // threads at once.
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

// Moves only when slept on, and records every sleep.
class RecordingClock final : public Clock {
 public:
  explicit RecordingClock(TimePoint start) : now_(start) {}
  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // Returns at once and moves the time forward instead, so a retry after a 1500 ms backoff is
  // signed for a time 1.5 s later although the test has not waited.
  void sleepFor(std::chrono::milliseconds duration) const override {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    now_ += duration;
  }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  // The state is mutable because now and sleepFor are const in the Clock interface, while sleeping
  // has to change both the time and the record.
  mutable std::mutex mutex_;
  mutable TimePoint now_;
  mutable std::vector<std::chrono::milliseconds> sleeps_;
};

class FixedCredentials final : public CredentialsProvider {
 public:
  // The value may be an error as well, which makes resolve fail in the way a broken credential
  // source does.
  explicit FixedCredentials(Result<Credentials> value) : value_(std::move(value)) {}
  Result<Credentials> resolve() override { return value_; }

 private:
  Result<Credentials> value_;
};

// 03:13:25 UTC on 15 December 2026, which a signed request shows as 20261215T031325Z. The Date
// headers in the tests below are chosen as offsets from it, so changing it means changing them
// too.
const Clock::TimePoint kStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 3h + 13min + 25s;

HttpResponse response(int status, std::string body = {}, HttpHeaders headers = {}) {
  return HttpResponse{status, std::move(headers), std::move(body)};
}

// An error in the JSON protocol's form, with its request ID in a header instead of the body. The
// doubled braces are fmt's escape for single ones; code and message go in unescaped, so neither
// may hold a quote or a backslash.
HttpResponse jsonError(int status, std::string code, std::string message = "slow down") {
  return response(status, fmt::format(R"({{"__type":"{}","message":"{}"}})", code, message),
                  {{"x-amzn-RequestId", "req-1"}, {"Content-Type", "application/x-amz-json-1.1"}});
}

// The host in the text is fixed, so a test for another service sees the EC2 name in its error too.
std::unexpected<TransportError> refused() {
  return std::unexpected(TransportError{TransportErrorKind::Connect,
                                        "connect to ec2.eu-west-1.amazonaws.com port 443 failed: Connection refused"});
}

// The protocol given here decides how an error body is parsed, so a scripted body has to match it:
// JSON for ECS, an ErrorResponse document for STS, and Errors inside a Response for EC2.
const ServiceInfo kEcsService{"ECS", "ecs", "ecs", Protocol::AwsJson1_1};
const ServiceInfo kEc2Service{"EC2", "ec2", "ec2", Protocol::Ec2};
const ServiceInfo kStsService{"STS", "sts", "sts", Protocol::AwsQuery};
const ServiceInfo kS3Service{"S3", "s3", "s3", Protocol::RestXml};

OperationRequest listClusters() {
  OperationRequest request;
  request.name = "ListClusters";
  request.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                     {"X-Amz-Target", "AmazonEC2ContainerServiceV20141113.ListClusters"}};
  request.body = "{}";
  return request;
}

// Borrows the header lookup of HttpResponse by wrapping the request's headers in one. The marker
// text keeps a missing header apart from one that is present but empty.
std::string headerOf(const HttpRequest& request, std::string_view name) {
  HttpResponse view{0, request.headers, {}};
  return view.header(name).value_or("<absent>");
}

// Holds the fakes through shared pointers that the config also carries. A test can therefore pass
// the config to a temporary pipeline and still read the recorded requests and sleeps after that
// pipeline is gone.
struct Fixture {
  std::shared_ptr<ScriptedHttp> http;
  std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(kStart);
  ClientConfig config;

  explicit Fixture(std::vector<ScriptedHttp::Outcome> script, std::string region = "eu-west-1")
      : http(std::make_shared<ScriptedHttp>(std::move(script))) {
    config.region = std::move(region);
    // The session token is there so that signed requests have to carry X-Amz-Security-Token as
    // well.
    config.credentials = std::make_shared<FixedCredentials>(Credentials{"AKIDEXAMPLE", "SECRETKEY", "SESSIONTOKEN", true, {}});
    config.http = http;
    config.clock = clock;
    config.clock_skews = std::make_shared<ClockSkewTable>();  // not the process's, so tests stay apart
  }
};

TEST(RequestPipelineTest, SignsAndSendsToTheResolvedEndpoint) {
  Fixture f({response(200, "{}")});
  RequestPipeline pipeline(kEcsService, f.config);
  auto result = pipeline.invoke(listClusters());
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->body, "{}");

  auto sent = f.http->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "https://ecs.eu-west-1.amazonaws.com/");
  // No answer has been seen yet when this request is signed, so the date is the clock's own time
  // with no skew applied.
  EXPECT_EQ(headerOf(sent[0], "X-Amz-Date"), "20261215T031325Z");
  EXPECT_EQ(headerOf(sent[0], "X-Amz-Security-Token"), "SESSIONTOKEN");
  const std::string authorization = headerOf(sent[0], "Authorization");
  EXPECT_TRUE(authorization.starts_with("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20261215/eu-west-1/ecs/aws4_request, "
                                        "SignedHeaders=content-type;host;x-amz-date;x-amz-security-token;x-amz-target, "))
      << authorization;
  // The product token carries the name and version the build hands in (the project's).
  EXPECT_TRUE(headerOf(sent[0], "User-Agent").starts_with(TV_AWS_PRODUCT_NAME "/" TV_AWS_PRODUCT_VERSION " "));
}

TEST(RequestPipelineTest, RetriesThrottlingWithBackoffThenSucceeds) {
  // Two different grounds for a retry: the first answer is a 400 that is retried for its error
  // code, the second has an empty body and is retried for its status alone.
  Fixture f({jsonError(400, "ThrottlingException"), response(503, ""), response(200, "{}")});
  RequestPipeline pipeline(kEcsService, f.config);
  auto result = pipeline.invoke(listClusters());
  ASSERT_TRUE(result) << result.error().text();

  auto sent = f.http->requests();
  ASSERT_EQ(sent.size(), 3u);
  // Each attempt is signed for its own time: the clock moved by the backoff.
  auto sleeps = f.clock->sleeps();
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_LT(sleeps[0], 1000ms);  // throttling: up to 1 s on the first retry
  EXPECT_LT(sleeps[1], 100ms);   // a 503: up to 50 ms x 2 on the second
}

// The request ID comes from the XML body here, as the answer has no headers. One request and no
// sleep show that the call ended on its first attempt.
TEST(RequestPipelineTest, ReturnsAClientErrorAtOnceWithItsDetails) {
  Fixture f({response(403,
                      "<ErrorResponse><Error><Type>Sender</Type><Code>AccessDenied</Code>"
                      "<Message>User is not authorized</Message></Error><RequestId>1234</RequestId></ErrorResponse>")});
  RequestPipeline pipeline(kStsService, f.config);
  OperationRequest request;
  request.name = "AssumeRole";
  auto result = pipeline.invoke(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "operation error STS: AssumeRole, https response error StatusCode: 403, RequestID: 1234, "
            "api error AccessDenied: User is not authorized");
  ASSERT_NE(result.error().awsDetails(), nullptr);
  EXPECT_EQ(result.error().awsDetails()->code, "AccessDenied");
  EXPECT_EQ(result.error().awsDetails()->http_status, 403);
  EXPECT_EQ(result.error().awsDetails()->request_id, "1234");
  EXPECT_EQ(f.http->requests().size(), 1u);
  EXPECT_TRUE(f.clock->sleeps().empty());
}

TEST(RequestPipelineTest, GivesUpOnTransportFailuresAfterMaxAttempts) {
  // The single refusal repeats for each attempt. The fixture sets no attempt limit, so the 3 in
  // the expected text is the default.
  Fixture f({refused()});
  RequestPipeline pipeline(kEc2Service, f.config);
  OperationRequest request;
  request.name = "DescribeRegions";
  auto result = pipeline.invoke(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "operation error EC2: DescribeRegions, exceeded maximum number of attempts, 3, https request failed: "
            "connect to ec2.eu-west-1.amazonaws.com port 443 failed: Connection refused");
  // With no answer from the service there is no code, status or request ID to attach, so the
  // details stay absent.
  EXPECT_EQ(result.error().awsDetails(), nullptr);
  EXPECT_EQ(f.http->requests().size(), 3u);
}

// An unset limit falls back to the default of the retry mode, 5 for Legacy and 3 for Adaptive,
// while a configured number replaces it. A limit of 1 means the first attempt is also the last.
TEST(RequestPipelineTest, ConfiguredAttemptsAndLegacyModeSetTheLimit) {
  struct Case {
    RetryMode mode;
    std::optional<int> attempts;
    std::size_t expected;
  };
  for (auto [mode, attempts, expected] : {Case{RetryMode::Legacy, std::nullopt, 5}, Case{RetryMode::Adaptive, std::nullopt, 3},
                                          Case{RetryMode::Standard, 1, 1}, Case{RetryMode::Standard, 7, 7}}) {
    Fixture f({response(500)});
    f.config.retry_mode = mode;
    f.config.max_attempts = attempts;
    RequestPipeline pipeline(kEcsService, f.config);
    // The 500 repeats without end, so the call must fail and the number of requests equals the
    // limit in force.
    EXPECT_FALSE(pipeline.invoke(listClusters()));
    EXPECT_EQ(f.http->requests().size(), expected);
  }
}

TEST(RequestPipelineTest, StopsRetryingWhenTheQuotaIsSpentAndRefillsOnSuccess) {
  Fixture f({response(500)});
  // Set far above what the quota can pay for, so that running out of tokens ends the call and not
  // the attempt limit.
  f.config.max_attempts = 1000;
  RequestPipeline pipeline(kEcsService, f.config);
  auto result = pipeline.invoke(listClusters());
  ASSERT_FALSE(result);
  // 500 tokens pay for 35 retries at 14 each; the 36th is refused.
  EXPECT_EQ(f.http->requests().size(), 36u);
  // 35 retries cost 35 x 14 = 490 of the 500 tokens. The 10 left are less than the next 14, and
  // the first attempt costs nothing, which makes 36 requests.
  EXPECT_TRUE(result.error().text().starts_with("operation error ECS: ListClusters, retry quota exceeded, 10 available, "
                                                "https response error StatusCode: 500"))
      << result.error().text();
}

TEST(RequestPipelineTest, HonoursRetryAfterWithinItsBound) {
  // The header counts milliseconds. The first value lies within the bound and is slept exactly;
  // the second is far beyond it and is cut down.
  Fixture f({response(503, "", {{"x-amz-retry-after", "1500"}}), response(503, "", {{"x-amz-retry-after", "60000"}}),
             response(200)});
  RequestPipeline pipeline(kEcsService, f.config);
  ASSERT_TRUE(pipeline.invoke(listClusters()));
  auto sleeps = f.clock->sleeps();
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(sleeps[0], 1500ms);
  EXPECT_GE(sleeps[1], 5000ms);  // capped at the computed delay + 5 s
  // The computed delay of the second retry is at most 100 ms, so the capped wait lies between 5000
  // and 5100 ms.
  EXPECT_LE(sleeps[1], 5100ms);
}

TEST(RequestPipelineTest, LearnsClockSkewAndSignsTheRetryWithTheServiceTime) {
  // The Date header is 30 minutes ahead of the clock, and the error code itself names a clock
  // problem, so the pipeline learns the skew and retries once.
  Fixture f({response(400, "<Response><Errors><Error><Code>RequestExpired</Code><Message>expired</Message></Error></Errors>"
                           "<RequestID>r</RequestID></Response>",
                      {{"Date", "Tue, 15 Dec 2026 03:43:25 GMT"}}),
             response(200)});
  RequestPipeline pipeline(kEc2Service, f.config);
  OperationRequest request;
  request.name = "DescribeRegions";
  ASSERT_TRUE(pipeline.invoke(request));
  auto sent = f.http->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(headerOf(sent[0], "X-Amz-Date"), "20261215T031325Z");
  auto retryDate = headerOf(sent[1], "X-Amz-Date");
  // Compared to the minute only, as the clock has also moved by the backoff before the retry is
  // signed.
  EXPECT_TRUE(retryDate.starts_with("20261215T0343")) << retryDate;
}

// A signature rejection may have causes other than the clock, such as a wrong key, so it is worth
// a retry only when the Date header shows a large difference.
TEST(RequestPipelineTest, SignatureRejectionIsRetriedOnlyForASignificantSkew) {
  auto rejection = [](std::string date) {
    return response(403, R"({"__type":"InvalidSignatureException","message":"Signature expired"})", {{"Date", date}});
  };
  // One minute of difference is not significant. The 200 waiting behind the rejection would turn a
  // mistaken retry into a success, which the next line would catch.
  Fixture small({rejection("Tue, 15 Dec 2026 03:14:25 GMT"), response(200)});
  EXPECT_FALSE(RequestPipeline(kEcsService, small.config).invoke(listClusters()));
  EXPECT_EQ(small.http->requests().size(), 1u);

  // An hour behind instead of ahead: the size of the skew counts, not its direction.
  Fixture large({rejection("Tue, 15 Dec 2026 02:13:25 GMT"), response(200)});
  EXPECT_TRUE(RequestPipeline(kEcsService, large.config).invoke(listClusters()));
  EXPECT_EQ(large.http->requests().size(), 2u);
}

// Works on its own copy of the answer, so a shared rejection can be given a different date in each
// case.
HttpResponse dated(HttpResponse answer, std::string date) {
  answer.headers.emplace_back("Date", std::move(date));
  return answer;
}

const std::string kSkewRejection =
    "<Response><Errors><Error><Code>RequestTimeTooSkewed</Code><Message>too skewed</Message></Error></Errors>"
    "<RequestID>r</RequestID></Response>";

OperationRequest describeRegions() {
  OperationRequest request;
  request.name = "DescribeRegions";
  return request;
}

TEST(RequestPipelineTest, FreshClientsOfAHostStartWithTheSkewAnotherClientLearned) {
  // This machine's clock is 30 minutes behind the service's.
  Fixture f({dated(response(403, kSkewRejection), "Tue, 15 Dec 2026 03:43:25 GMT"), response(200)});
  ASSERT_TRUE(RequestPipeline(kEc2Service, f.config).invoke(describeRegions()));
  // A new pipeline with an empty state of its own; it shares the skew table through the config, so
  // its first request is already signed with the learned 30 minutes.
  ASSERT_TRUE(RequestPipeline(kEc2Service, f.config).invoke(describeRegions()));  // the next account's client
  ClientConfig otherRegion = f.config;
  otherRegion.region = "us-east-1";
  ASSERT_TRUE(RequestPipeline(kEc2Service, otherRegion).invoke(describeRegions()));

  auto sent = f.http->requests();
  // The first client sends twice, the rejected attempt and its retry; the other two succeed at
  // their first attempt.
  ASSERT_EQ(sent.size(), 4u);  // one rejection in all
  EXPECT_EQ(headerOf(sent[0], "X-Amz-Date"), "20261215T031325Z");
  // The seconds match exactly because the backoff before this retry is far below one second and
  // the date is written in whole seconds.
  EXPECT_EQ(headerOf(sent[1], "X-Amz-Date"), "20261215T034325Z");
  EXPECT_EQ(headerOf(sent[2], "X-Amz-Date"), "20261215T034325Z");
  EXPECT_EQ(sent[3].url, "https://ec2.us-east-1.amazonaws.com/");  // another host learns on its own
  EXPECT_EQ(headerOf(sent[3], "X-Amz-Date"), "20261215T031325Z");
}

// The answers here are successes, so the skew is learned from the Date header of an ordinary 200
// with no rejection involved. Each invoke uses a pipeline of its own, so the second can know the
// skew only through the shared table.
TEST(RequestPipelineTest, EveryAnswerTeachesASignificantSkew) {
  struct Case {
    std::string date;
    std::string next_signing_time;
  };
  const Case cases[] = {
      {"Tue, 15 Dec 2026 04:13:25 GMT", "20261215T041325Z"},  // an hour ahead: taken
      {"Tue, 15 Dec 2026 02:13:25 GMT", "20261215T021325Z"},  // an hour behind: taken
      {"Tue, 15 Dec 2026 03:15:25 GMT", "20261215T031325Z"},  // two minutes: within SigV4's window, left
  };
  for (const auto& c : cases) {
    Fixture f({dated(response(200, "{}"), c.date)});
    ASSERT_TRUE(RequestPipeline(kEcsService, f.config).invoke(listClusters()));
    ASSERT_TRUE(RequestPipeline(kEcsService, f.config).invoke(listClusters()));
    EXPECT_EQ(headerOf(f.http->requests()[1], "X-Amz-Date"), c.next_signing_time) << c.date;
  }
}

TEST(RequestPipelineTest, AnImplausibleServerTimeIsIgnored) {
  // Such dates once overflowed the skew arithmetic (undefined behaviour under the sanitizers).
  const std::string signatureRejection =
      "<Error><Code>SignatureDoesNotMatch</Code><Message>no</Message><RequestId>r</RequestId></Error>";
  struct Case {
    ServiceInfo service;
    HttpResponse rejection;
    std::string code;
  };
  // A signed 64-bit count of nanoseconds from 1970 ends in 2262, so the year 2263 lies just past
  // it and 9999 far beyond. The year 1700 fits in such a count, but its distance from 2026, about
  // 326 years, does not, as the limit is some 292 years.
  const Case cases[] = {
      {kEc2Service, dated(response(403, kSkewRejection), "Fri, 31 Dec 9999 00:00:00 GMT"), "RequestTimeTooSkewed"},
      {kS3Service, dated(response(403, signatureRejection), "Fri, 31 Dec 1700 00:00:00 GMT"), "SignatureDoesNotMatch"},
      {kEc2Service, dated(response(403, kSkewRejection), "Sat, 01 Jan 2263 00:00:00 GMT"), "RequestTimeTooSkewed"},
  };
  for (const auto& c : cases) {
    Fixture f({c.rejection, response(200)});
    RequestPipeline pipeline(c.service, f.config);
    auto result = pipeline.invoke(describeRegions());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().awsCode(), c.code);
    // Takes the 200 that the failed call left unused. Its signing date, checked below, shows that
    // the rejected date left no skew behind.
    ASSERT_TRUE(pipeline.invoke(describeRegions()));
    auto sent = f.http->requests();
    ASSERT_EQ(sent.size(), 2u) << c.code;  // not retried: the date teaches nothing
    EXPECT_EQ(headerOf(sent[1], "X-Amz-Date"), "20261215T031325Z");
  }
}

TEST(RequestPipelineTest, ClientsShareTheProcessWideSkewOfTheirHostByDefault) {
  Fixture f({dated(response(200, "{}"), "Tue, 15 Dec 2026 05:13:25 GMT")});
  // Without a table in the config the pipeline falls back to the one of the whole process, which
  // outlives this test.
  f.config.clock_skews = nullptr;
  // A host used by no other test here, so the two hours learned below cannot shift the signing
  // times of the rest.
  f.config.endpoints.all = "https://skew-shared-by-default.invalid";
  ASSERT_TRUE(RequestPipeline(kEcsService, f.config).invoke(listClusters()));
  ASSERT_TRUE(RequestPipeline(kEcsService, f.config).invoke(listClusters()));
  EXPECT_EQ(headerOf(f.http->requests()[1], "X-Amz-Date"), "20261215T051325Z");
}

// Building the pipeline succeeds in all three cases; the problem is kept or found later and comes
// out as the error of the invoked operation, with the operation's name in front.
TEST(RequestPipelineTest, FailsClearlyWithoutCredentialsRegionOrValidCredentials) {
  Fixture noCredentials({response(200)});
  noCredentials.config.credentials = nullptr;
  auto a = RequestPipeline(kEcsService, noCredentials.config).invoke(listClusters());
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().text().starts_with("operation error ECS: ListClusters, no AWS credentials are configured: set "
                                           "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"))
      << a.error().text();

  // An empty region makes the endpoint unresolvable, and that is checked before the credentials
  // are looked at.
  Fixture noRegion({response(200)}, "");
  auto b = RequestPipeline(kEcsService, noRegion.config).invoke(listClusters());
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().text().starts_with("operation error ECS: ListClusters, no AWS region is configured for ECS"));

  Fixture badSource({response(200)});
  badSource.config.credentials = std::make_shared<FixedCredentials>(
      std::unexpected(Error("profile \"dev\": credential_process exited with status 1")));
  auto c = RequestPipeline(kEcsService, badSource.config).invoke(listClusters());
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text(), "operation error ECS: ListClusters, failed to retrieve credentials: profile \"dev\": "
                              "credential_process exited with status 1");
  // The scripts hold a 200 ready, so an empty record proves that each call ended before anything
  // reached the transport.
  for (const auto* fixture : {&noCredentials, &noRegion, &badSource}) EXPECT_TRUE(fixture->http->requests().empty());
}

TEST(RequestPipelineTest, AddressesS3AndSendsUnsignedRequestsWithoutSignature) {
  Fixture f({response(200)});
  f.config.endpoints.all = "http://127.0.0.1:5000";
  RequestPipeline s3(kS3Service, f.config);
  OperationRequest location;
  location.name = "GetBucketLocation";
  location.method = "GET";
  location.bucket = "my-bucket";
  // A query parameter with an empty value is written as its bare name, so the URL expected below
  // ends in ?location with no equals sign.
  location.query = {{"location", ""}};
  ASSERT_TRUE(s3.invoke(location));

  RequestPipeline sts(kStsService, f.config);
  OperationRequest webIdentity;
  webIdentity.name = "AssumeRoleWithWebIdentity";
  webIdentity.is_unsigned = true;
  ASSERT_TRUE(sts.invoke(webIdentity));

  auto sent = f.http->requests();
  ASSERT_EQ(sent.size(), 2u);
  // With a custom endpoint the bucket goes into the path instead of the host name.
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:5000/my-bucket?location");
  // The request built above sets no such header, so it can only have been added when the pipeline
  // signed for S3.
  EXPECT_EQ(headerOf(sent[0], "X-Amz-Content-SHA256"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The config does have credentials with a token; an unsigned request is sent without either of
  // them.
  EXPECT_EQ(headerOf(sent[1], "Authorization"), "<absent>");
  EXPECT_EQ(headerOf(sent[1], "X-Amz-Security-Token"), "<absent>");
}

TEST(RequestPipelineTest, ErrorsNeverCarryTheSecretOrToken) {
  Fixture f({jsonError(400, "ValidationException", "bad"), refused()});
  // One attempt per call, so the loop's first call meets the service error and its second the
  // refused connection, covering both ways an error text is built.
  f.config.max_attempts = 1;
  RequestPipeline pipeline(kEcsService, f.config);
  for (int i = 0; i < 2; ++i) {
    auto result = pipeline.invoke(listClusters());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text().find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(result.error().text().find("SESSIONTOKEN"), std::string::npos);
  }
}

TEST(RequestPipelineTest, ServesConcurrentCallers) {
  // A single throttled answer for all threads together: whichever thread sends first receives it
  // and has to retry.
  Fixture f({jsonError(400, "ThrottlingException"), response(200, "{}")});
  RequestPipeline pipeline(kEcsService, f.config);
  std::vector<std::thread> threads;
  // Added to by all the threads at once, so a plain int would be a data race.
  std::atomic<int> succeeded = 0;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 20; ++j) succeeded += pipeline.invoke(listClusters()).has_value() ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), 160);
  // 8 threads x 20 calls make 160 successful requests, plus the one throttled attempt.
  EXPECT_EQ(f.http->requests().size(), 161u);
}

// Answers each request by its body with that body's own script (the last outcome repeats), and
// records the batches it was handed.
class KeyedHttp final : public HttpClient {
 public:
  using Outcome = std::expected<HttpResponse, TransportError>;
  // Each body a test sends needs a script here, and none may be empty: an unknown body makes the
  // lookup in send throw.
  explicit KeyedHttp(std::map<std::string, std::vector<Outcome>> scripts) : scripts_(std::move(scripts)) {}

  // Takes no lock, unlike ScriptedHttp, so a pipeline using it must be driven from one thread.
  Outcome send(const HttpRequest& request) override {
    auto& script = scripts_.at(request.body);
    // A body seen for the first time starts at count 0, and the count goes up after it is read.
    // With three outcomes the indexes run 0, 1, 2 and then stay at 2.
    const std::size_t index = std::min(sent_[request.body]++, script.size() - 1);
    requests_.push_back(request);
    return script[index];
  }
  // Notes which bodies travel together, then leaves the sending to the base class, through which
  // the requests reach send and get recorded one by one.
  std::vector<Outcome> sendAll(std::span<const HttpRequest> requests) override {
    std::vector<std::string> batch;
    for (const auto& request : requests) batch.push_back(request.body);
    batches_.push_back(std::move(batch));
    return HttpClient::sendAll(requests);
  }
  const std::vector<std::vector<std::string>>& batches() const { return batches_; }
  const std::vector<HttpRequest>& requests() const { return requests_; }

 private:
  std::map<std::string, std::vector<Outcome>> scripts_;
  std::map<std::string, std::size_t> sent_;
  std::vector<std::vector<std::string>> batches_;
  std::vector<HttpRequest> requests_;
};

// The requests differ in nothing but their body, which KeyedHttp uses as the key to a script.
std::vector<OperationRequest> listClustersWithBodies(std::initializer_list<std::string> bodies) {
  std::vector<OperationRequest> requests;
  for (const auto& body : bodies) {
    requests.push_back(listClusters());
    requests.back().body = body;
  }
  return requests;
}

TEST(RequestPipelineTest, ABatchRetriesItsFailedMembersTogetherAndAnswersInItsOrder) {
  // Four courses under the limit of 3 attempts: a succeeds at once, b on its second attempt, c on
  // its third and last, and d uses up all three.
  auto http = std::make_shared<KeyedHttp>(std::map<std::string, std::vector<KeyedHttp::Outcome>>{
      {"a", {response(200, "A")}},
      {"b", {jsonError(400, "ThrottlingException"), response(200, "B")}},
      {"c", {response(503), response(503), response(200, "C")}},
      {"d", {refused()}},
  });
  // This scripted answer goes unused, as the transport is replaced on the next line; the fixture
  // supplies the clock, the credentials and the skew table.
  Fixture f({response(200)});
  f.config.http = http;
  RequestPipeline pipeline(kEcsService, f.config);
  auto outcomes = pipeline.invokeAll(listClustersWithBodies({"a", "b", "c", "d"}));

  ASSERT_EQ(outcomes.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(outcomes[i]) << outcomes[i].error().text();
    // Index 0 must hold A, 1 B and 2 C, although they finished in different rounds.
    EXPECT_EQ(outcomes[i]->body, std::string(1, static_cast<char>('A' + i)));
  }
  ASSERT_FALSE(outcomes[3]);
  EXPECT_EQ(outcomes[3].error().text(),
            "operation error ECS: ListClusters, exceeded maximum number of attempts, 3, https request failed: "
            "connect to ec2.eu-west-1.amazonaws.com port 443 failed: Connection refused");
  // Each round carries the members still going; one backoff is slept between rounds.
  const std::vector<std::vector<std::string>> rounds = {{"a", "b", "c", "d"}, {"b", "c", "d"}, {"c", "d"}};
  EXPECT_EQ(http->batches(), rounds);
  // Three rounds have two gaps between them. After the last round all members have their outcome,
  // and the pipeline leaves its loop before sleeping.
  EXPECT_EQ(f.clock->sleeps().size(), 2u);
  // Every member counts its own attempts.
  std::map<std::string, int> attempts;
  for (const auto& sent : http->requests()) ++attempts[sent.body];
  EXPECT_EQ(attempts, (std::map<std::string, int>{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 3}}));
}

TEST(RequestPipelineTest, ABatchEndsANonRetryableMemberAtOnceAndTheOthersWithoutIt) {
  auto http = std::make_shared<KeyedHttp>(std::map<std::string, std::vector<KeyedHttp::Outcome>>{
      {"denied", {jsonError(400, "AccessDeniedException", "not allowed")}},
      {"fine", {response(200, "ok")}},
  });
  Fixture f({response(200)});
  f.config.http = http;
  auto outcomes = RequestPipeline(kEcsService, f.config).invokeAll(listClustersWithBodies({"denied", "fine"}));
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_FALSE(outcomes[0]);
  EXPECT_EQ(outcomes[0].error().text(), "operation error ECS: ListClusters, https response error StatusCode: 400, "
                                        "RequestID: req-1, api error AccessDeniedException: not allowed");
  ASSERT_NE(outcomes[0].error().awsDetails(), nullptr);
  EXPECT_EQ(outcomes[0].error().awsDetails()->code, "AccessDeniedException");
  ASSERT_TRUE(outcomes[1]);
  EXPECT_EQ(outcomes[1]->body, "ok");
  EXPECT_EQ(http->batches().size(), 1u);
  EXPECT_TRUE(f.clock->sleeps().empty());

  // Without credentials nothing is sent and every member says why.
  f.config.credentials = nullptr;
  // The config is copied when a pipeline is built, so the cleared credentials take effect through
  // this new one.
  auto unsent = RequestPipeline(kEcsService, f.config).invokeAll(listClustersWithBodies({"fine", "fine"}));
  ASSERT_EQ(unsent.size(), 2u);
  for (const auto& outcome : unsent) {
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().text().starts_with("operation error ECS: ListClusters, no AWS credentials"));
  }
  // Still the one batch from before: with no member left to send, the round is empty and the
  // transport is not called.
  EXPECT_EQ(http->batches().size(), 1u);
  // An empty batch gives an empty result, even with no credentials configured.
  EXPECT_TRUE(RequestPipeline(kEcsService, f.config).invokeAll({}).empty());
}

}  // namespace
}  // namespace tv::aws
