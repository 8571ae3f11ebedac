// CPU cost of SigV4 signing and of one pipeline call without the network.

#include <benchmark/benchmark.h>

#include "aws/client/request_pipeline.h"
#include "aws/signing/sigv4_signer.h"

namespace {

using namespace tv::aws;

// Measures request signing alone, then a whole pipeline call whose credentials and transport are
// answered in memory. The two signing benchmarks call signRequest directly on a fixed request,
// while the third drives RequestPipeline through the two small classes defined here. All three
// draw on these same credentials, which include a session token.
const Credentials kCredentials{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "IQyRe5BnY6twK7DeISLBHSEAPWDM",
                               true, {}};

void BM_SignJsonRequest(benchmark::State& state) {
  HttpRequest request{"POST",
                      "https://cloudcontrolapi.eu-west-1.amazonaws.com/",
                      {{"Content-Type", "application/x-amz-json-1.0"},
                       {"X-Amz-Target", "CloudApiService.ListResources"},
                       {"User-Agent", "aws-tallyvane/0.1.0"}},
                      R"({"TypeName":"AWS::EC2::Instance","NextToken":"eyJ2IjoiMiIsImMiOiJhYmMifQ=="})"};
  // The signing time is read once, so the loop neither pays for a clock call nor signs with
  // changing input.
  SigningParams params{"eu-west-1", "cloudcontrolapi", std::chrono::system_clock::now()};
  for (auto _ : state) benchmark::DoNotOptimize(signRequest(request, kCredentials, params));
}
BENCHMARK(BM_SignJsonRequest);

void BM_SignS3Request(benchmark::State& state) {
  HttpRequest request{"GET", "https://my-bucket.s3.eu-west-1.amazonaws.com/?notification", {}, ""};
  SigningParams params{"eu-west-1", "s3", std::chrono::system_clock::now(), true};
  for (auto _ : state) benchmark::DoNotOptimize(signRequest(request, kCredentials, params));
}
BENCHMARK(BM_SignS3Request);

class NullHttp final : public HttpClient {
 public:
  // Answers every request at once with status 200 and an empty JSON object, so no transport error
  // ever reaches the pipeline.
  std::expected<HttpResponse, TransportError> send(const HttpRequest&) override { return HttpResponse{200, {}, "{}"}; }
};

class Fixed final : public CredentialsProvider {
 public:
  tv::Result<Credentials> resolve() override { return kCredentials; }
};

void BM_PipelineInvokeWithoutNetwork(benchmark::State& state) {
  ClientConfig config;
  config.region = "eu-west-1";
  config.credentials = std::make_shared<Fixed>();
  config.http = std::make_shared<NullHttp>();
  // The pipeline is constructed outside the loop: its setup is not timed, and all iterations share
  // one instance along with any state it keeps between calls.
  RequestPipeline pipeline(ServiceInfo{"ECS", "ecs", "ecs", Protocol::AwsJson1_1}, config);
  OperationRequest request;
  request.name = "ListClusters";
  request.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                     {"X-Amz-Target", "AmazonEC2ContainerServiceV20141113.ListClusters"}};
  request.body = "{}";
  for (auto _ : state) benchmark::DoNotOptimize(pipeline.invoke(request));
}
BENCHMARK(BM_PipelineInvokeWithoutNetwork);

}  // namespace
