/*
 * Builds the JSON requests for ECR Public and reads the JSON answers back into typed responses.
 * Encoders cannot fail and return a plain OperationRequest; decoders return at the first member of
 * the wrong type, so a caller gets a complete response or an error. Absent optional members are no
 * error and stay unset.
 */
#include "aws/services/ecrpublic_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::ecrpublic {

namespace {

// Joined to the operation name in the target header, as in
// "SpencerFrontendService.DescribeImages".
constexpr std::string_view kTargetPrefix = "SpencerFrontendService";

}  // namespace

const ServiceInfo& serviceInfo() {
  // A function-local static is built once, on the first call, even with concurrent callers, so the
  // returned reference stays valid for later calls.
  static const ServiceInfo info{"ECR PUBLIC", "api.ecr-public", "ecr-public", Protocol::AwsJson1_1};
  return info;
}

OperationRequest encodeDescribeRepositories(const DescribeRepositoriesRequest& request) {
  JsonInput input = emptyJsonInput();
  // Tests whether a token is set, not whether it has text: a token set to "" is still sent.
  if (request.NextToken) input["nextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeRepositories", input);
}

Result<DescribeRepositoriesResponse> decodeDescribeRepositories(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeRepositoriesResponse out;
  TV_TRY_ASSIGN(out.Repositories,
                json::objectList(body, "repositories", [](const json::Json& element) -> Result<Repository> {
                  Repository repository;
                  TV_TRY_ASSIGN(repository.RepositoryName, json::optionalString(element, "repositoryName"));
                  return repository;
                }));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

OperationRequest encodeDescribeImages(const DescribeImagesRequest& request) {
  JsonInput input = emptyJsonInput();
  input["repositoryName"] = request.RepositoryName;
  if (request.NextToken) input["nextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeImages", input);
}

Result<DescribeImagesResponse> decodeDescribeImages(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeImagesResponse out;
  // One bad element fails the whole list, so a page is never returned with elements silently
  // dropped.
  TV_TRY_ASSIGN(out.ImageDetails,
                json::objectList(body, "imageDetails", [](const json::Json& element) -> Result<ImageDetail> {
                  ImageDetail detail;
                  TV_TRY_ASSIGN(detail.ImageDigest, json::optionalString(element, "imageDigest"));
                  TV_TRY_ASSIGN(detail.ImageSizeInBytes, json::optionalInt64(element, "imageSizeInBytes"));
                  return detail;
                }));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

}  // namespace tv::aws::ecrpublic
