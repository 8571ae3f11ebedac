// The request pipeline of one client against scripted answers: endpoint resolution, signing,
// error decoding, retries and their backoff, and the clock-skew correction learned from the Date
// header of a rejected request. Nothing is sent: the transport is scripted, the clock manual.

#include <charconv>

#include "aws/client/request_pipeline.h"
#include "aws/config_test_support.h"
#include "support/fuzz_input.h"
#include "support/scripted_http.h"

using namespace tv::aws;
namespace fz = tv::fuzz;

namespace {

const ServiceInfo kServices[] = {
    {"ECS", "ecs", "ecs", Protocol::AwsJson1_1},
    {"DynamoDB", "dynamodb", "dynamodb", Protocol::AwsJson1_0},
    {"EC2", "ec2", "ec2", Protocol::Ec2},
    {"STS", "sts", "sts", Protocol::AwsQuery},
    {"S3", "s3", "s3", Protocol::RestXml},
    {"EKS", "eks", "eks", Protocol::RestJson1},
};

class FixedCredentials final : public CredentialsProvider {
 public:
  tv::Result<Credentials> resolve() override { return Credentials{"AKIDEXAMPLE", "secret", "token", false, {}}; }
};

// Piece 0: settings lines "region", "endpoint URL", "max attempts", "retry mode" (standard, legacy
// or adaptive); piece 1: the operation, "METHOD path" then "bucket" then query lines "name=value";
// the pieces after it: the answers.
ClientConfig configFrom(const fz::FuzzInput& input) {
  const auto settings = fz::splitAt(input.piece(0), '\n');
  auto line = [&](std::size_t i) { return i < settings.size() ? settings[i] : std::string_view(); };
  ClientConfig config;
  config.region = std::string(line(0));
  if (!line(1).empty()) config.endpoints.all = std::string(line(1));
  int attempts = 0;
  const auto text = line(2);
  if (std::from_chars(text.data(), text.data() + text.size(), attempts).ec == std::errc() && attempts >= 1 &&
      attempts <= 100)
    config.max_attempts = attempts;
  if (line(3) == "legacy") config.retry_mode = RetryMode::Legacy;
  if (line(3) == "adaptive") config.retry_mode = RetryMode::Adaptive;
  config.credentials = std::make_shared<FixedCredentials>();
  config.http = std::make_shared<fz::ScriptedHttp>(input.piecesFrom(2));
  config.clock = std::make_shared<testing::ManualClock>();
  return config;
}

OperationRequest operationFrom(std::string_view text) {
  const auto lines = fz::splitAt(text, '\n');
  OperationRequest request;
  request.name = "Operation";
  const auto space = lines[0].find(' ');
  request.method = std::string(lines[0].substr(0, space));
  if (space != std::string_view::npos) request.path = std::string(lines[0].substr(space + 1));
  if (lines.size() > 1) request.bucket = std::string(lines[1]);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const auto equals = lines[i].find('=');
    request.query.emplace_back(std::string(lines[i].substr(0, equals)),
                               equals == std::string_view::npos ? std::string() : std::string(lines[i].substr(equals + 1)));
  }
  request.body = "{}";
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fz::FuzzInput input(data, size);
  const ServiceInfo& service = kServices[input.choose(std::size(kServices))];
  RequestPipeline pipeline(service, configFrom(input));
  const auto operation = operationFrom(input.piece(1));
  // Twice: the second call starts from what the first one learned (skew, retry quota).
  for (int call = 0; call < 2; ++call) (void)pipeline.invoke(operation);
  return 0;
}
