#include "aws/services/ecr_client.h"

#include "aws/services/ecr_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

EcrApiClient::EcrApiClient(ClientConfig config) : pipeline_(ecr::serviceInfo(), std::move(config)) {}

Result<ecr::DescribeRepositoriesResponse> EcrApiClient::DescribeRepositories(
    const ecr::DescribeRepositoriesRequest& request) {
  return invokeOperation(pipeline_, ecr::serviceInfo(), ecr::encodeDescribeRepositories(request),
                         ecr::decodeDescribeRepositories);
}

Result<ecr::ListImagesResponse> EcrApiClient::ListImages(const ecr::ListImagesRequest& request) {
  return invokeOperation(pipeline_, ecr::serviceInfo(), ecr::encodeListImages(request), ecr::decodeListImages);
}

Result<ecr::DescribeImagesResponse> EcrApiClient::DescribeImages(const ecr::DescribeImagesRequest& request) {
  return invokeOperation(pipeline_, ecr::serviceInfo(), ecr::encodeDescribeImages(request), ecr::decodeDescribeImages);
}

std::vector<Result<ecr::ListImagesResponse>> EcrApiClient::ListImagesBatch(std::span<const ecr::ListImagesRequest> requests) {
  return invokeOperations(pipeline_, ecr::serviceInfo(), requests, ecr::encodeListImages, ecr::decodeListImages);
}

std::vector<Result<ecr::DescribeImagesResponse>> EcrApiClient::DescribeImagesBatch(
    std::span<const ecr::DescribeImagesRequest> requests) {
  return invokeOperations(pipeline_, ecr::serviceInfo(), requests, ecr::encodeDescribeImages, ecr::decodeDescribeImages);
}

}  // namespace tv::aws
