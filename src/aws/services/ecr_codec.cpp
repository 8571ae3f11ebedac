/*
 * Translates ECR repository and image calls to awsJson1_1 and back. The encoders always name the
 * repository for image calls and add tokens only when present. The decoders share one shape: parse
 * the body, read the list element by element, then read the page token, returning the first error
 * met.
 */
#include "aws/services/ecr_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::ecr {

namespace {

// Shared by all three encoders as the service part of the request target, so a change here affects
// every ECR call.
constexpr std::string_view kTargetPrefix = "AmazonEC2ContainerRegistry_V20150921";

}  // namespace

const ServiceInfo& serviceInfo() {
  // The two names differ, unlike in the other codecs here. ECR's endpoint prefix is api.ecr while
  // its signing name is ecr, so they are not interchangeable.
  static const ServiceInfo info{"ECR", "api.ecr", "ecr", Protocol::AwsJson1_1};
  return info;
}

OperationRequest encodeDescribeRepositories(const DescribeRepositoriesRequest& request) {
  JsonInput input = emptyJsonInput();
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

OperationRequest encodeListImages(const ListImagesRequest& request) {
  JsonInput input = emptyJsonInput();
  // Set on follow-up pages too: the token is sent along with the repository name, not in place of
  // it.
  input["repositoryName"] = request.RepositoryName;
  if (request.NextToken) input["nextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListImages", input);
}

Result<ListImagesResponse> decodeListImages(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListImagesResponse out;
  TV_TRY_ASSIGN(out.ImageIds,
                json::objectList(body, "imageIds", [](const json::Json& element) -> Result<ImageIdentifier> {
                  ImageIdentifier id;
                  TV_TRY_ASSIGN(id.ImageDigest, json::optionalString(element, "imageDigest"));
                  // ECR lists an entry per tag, so a digest with two tags comes back twice, and an
                  // untagged image has only a digest. Duplicates are kept, so counting entries is
                  // not counting images.
                  TV_TRY_ASSIGN(id.ImageTag, json::optionalString(element, "imageTag"));
                  return id;
                }));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

OperationRequest encodeDescribeImages(const DescribeImagesRequest& request) {
  JsonInput input = emptyJsonInput();
  input["repositoryName"] = request.RepositoryName;
  if (request.NextToken) input["nextToken"] = *request.NextToken;
  // Left out when unset, which leaves the page size to the service.
  if (request.MaxResults) input["maxResults"] = *request.MaxResults;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeImages", input);
}

Result<DescribeImagesResponse> decodeDescribeImages(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeImagesResponse out;
  TV_TRY_ASSIGN(out.ImageDetails,
                json::objectList(body, "imageDetails", [](const json::Json& element) -> Result<ImageDetail> {
                  ImageDetail detail;
                  TV_TRY_ASSIGN(detail.ImageDigest, json::optionalString(element, "imageDigest"));
                  // Needs 64 bits: an image of 3,000,000,000 bytes is already past the 32-bit
                  // signed limit of 2,147,483,647.
                  TV_TRY_ASSIGN(detail.ImageSizeInBytes, json::optionalInt64(element, "imageSizeInBytes"));
                  return detail;
                }));
  // An error here discards the details already read, so a caller never takes a page with an
  // unreadable token for the last one.
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

}  // namespace tv::aws::ecr
