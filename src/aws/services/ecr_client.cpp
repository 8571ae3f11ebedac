/*
 * Serves ECR repository, image listing and image description calls over one pipeline. The batch
 * call accepts listings and descriptions mixed together: it encodes them all, sends them in one
 * go, then decodes each answer according to the kind of request at the same index. Failures stay
 * in their own slot, so one bad page does not remove the others.
 */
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

namespace {

OperationRequest encodeImagePage(const ecr::ImagePageRequest& request) {
  if (const auto* listing = std::get_if<ecr::ListImagesRequest>(&request)) return ecr::encodeListImages(*listing);
  // The other alternative is assumed here: std::get throws if the variant holds anything but a
  // DescribeImagesRequest, so a new request kind needs its own branch.
  return ecr::encodeDescribeImages(std::get<ecr::DescribeImagesRequest>(request));
}

// Decodes the answer as the page its request asked for.
template <typename Decode>
Result<ecr::ImagePageResponse> decodeImagePage(Decode decode, const HttpResponse& response) {
  auto decoded = decode(response);
  if (!decoded) return std::unexpected(std::move(decoded).error());
  // Wraps either page type in the common variant, which gives both arms of the conditional in the
  // batch the same type.
  return ecr::ImagePageResponse(std::move(*decoded));
}

}  // namespace

std::vector<Result<ecr::ImagePageResponse>> EcrApiClient::ImagePagesBatch(std::span<const ecr::ImagePageRequest> requests) {
  std::vector<OperationRequest> operations;
  operations.reserve(requests.size());
  for (const auto& request : requests) operations.push_back(encodeImagePage(request));
  std::vector<Result<HttpResponse>> responses = pipeline_.invokeAll(operations);
  std::vector<Result<ecr::ImagePageResponse>> pages;
  pages.reserve(responses.size());
  // requests, operations and responses are matched by index alone, so this relies on invokeAll
  // giving one answer per operation in the order sent.
  for (std::size_t i = 0; i < responses.size(); ++i) {
    if (!responses[i]) {
      // Errors from the pipeline are passed on as they came; the decode wrapper below is only for
      // answers that arrived.
      pages.emplace_back(std::unexpected(std::move(responses[i]).error()));
      continue;
    }
    auto page = std::holds_alternative<ecr::ListImagesRequest>(requests[i])
                    ? decodeImagePage(ecr::decodeListImages, *responses[i])
                    : decodeImagePage(ecr::decodeDescribeImages, *responses[i]);
    // Adds the service and operation name to a decode error, which the codec's own message lacks.
    if (!page) page = std::unexpected(decodeFailure(ecr::serviceInfo(), operations[i].name, std::move(page).error()));
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace tv::aws
