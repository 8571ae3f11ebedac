#pragma once
// Sends one operation through a client's pipeline and decodes the answer. A failure to decode is
// reported like the pipeline's own errors, naming service and operation:
// "operation error ECS: ListClusters, failed to decode response: <cause>".

#include <type_traits>
#include <utility>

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

}  // namespace tv::aws
