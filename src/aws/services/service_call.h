#pragma once
// Sends one operation through a client's pipeline and decodes the answer. A failure to decode is
// reported like the pipeline's own errors, naming service and operation:
// "operation error ECS: ListClusters, failed to decode response: <cause>".

#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "aws/operation.h"
#include "aws/client/request_pipeline.h"
#include "aws/http/http_client.h"
#include "base/error.h"

namespace tv::aws {

Error decodeFailure(const ServiceInfo& service, const std::string& operation, Error cause);

template <typename Decode>
auto invokeOperation(RequestPipeline& pipeline, const ServiceInfo& service, const OperationRequest& request,
                     Decode decode) -> std::invoke_result_t<Decode, const HttpResponse&> {
  Result<HttpResponse> response = pipeline.invoke(request);
  if (!response) return std::unexpected(std::move(response).error());
  auto decoded = decode(*response);
  if (!decoded) return std::unexpected(decodeFailure(service, request.name, std::move(decoded).error()));
  return decoded;
}

// Sends every request of a batch at once (RequestPipeline::invokeAll) and decodes each answer;
// the outcomes in the order of the batch.
template <typename Request, typename Encode, typename Decode>
auto invokeOperations(RequestPipeline& pipeline, const ServiceInfo& service, std::span<const Request> requests,
                      Encode encode, Decode decode) -> std::vector<std::invoke_result_t<Decode, const HttpResponse&>> {
  std::vector<OperationRequest> operations;
  operations.reserve(requests.size());
  for (const Request& request : requests) operations.push_back(encode(request));
  std::vector<Result<HttpResponse>> responses = pipeline.invokeAll(operations);
  std::vector<std::invoke_result_t<Decode, const HttpResponse&>> decoded;
  decoded.reserve(responses.size());
  for (std::size_t i = 0; i < responses.size(); ++i) {
    if (!responses[i]) {
      decoded.emplace_back(std::unexpected(std::move(responses[i]).error()));
      continue;
    }
    auto answer = decode(*responses[i]);
    if (!answer) answer = std::unexpected(decodeFailure(service, operations[i].name, std::move(answer).error()));
    decoded.push_back(std::move(answer));
  }
  return decoded;
}

}  // namespace tv::aws
