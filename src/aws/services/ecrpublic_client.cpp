/*
 * Connects the ECR Public encoders and decoders to one request pipeline owned by the client. A
 * single call encodes its request first, then hands the result to invokeOperation together with
 * the decoder for the answer.
 */
#include "aws/services/ecrpublic_client.h"

#include "aws/services/ecrpublic_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

EcrPublicApiClient::EcrPublicApiClient(ClientConfig config) : pipeline_(ecrpublic::serviceInfo(), std::move(config)) {}

Result<ecrpublic::DescribeRepositoriesResponse> EcrPublicApiClient::DescribeRepositories(
    const ecrpublic::DescribeRepositoriesRequest& request) {
  return invokeOperation(pipeline_, ecrpublic::serviceInfo(), ecrpublic::encodeDescribeRepositories(request),
                         ecrpublic::decodeDescribeRepositories);
}

Result<ecrpublic::DescribeImagesResponse> EcrPublicApiClient::DescribeImages(
    const ecrpublic::DescribeImagesRequest& request) {
  return invokeOperation(pipeline_, ecrpublic::serviceInfo(), ecrpublic::encodeDescribeImages(request),
                         ecrpublic::decodeDescribeImages);
}

// Passes the encoder itself instead of an encoded request, because each element of the span needs
// its own encoding. Every element gets its own Result.
std::vector<Result<ecrpublic::DescribeImagesResponse>> EcrPublicApiClient::DescribeImagesBatch(
    std::span<const ecrpublic::DescribeImagesRequest> requests) {
  return invokeOperations(pipeline_, ecrpublic::serviceInfo(), requests, ecrpublic::encodeDescribeImages,
                          ecrpublic::decodeDescribeImages);
}

}  // namespace tv::aws
