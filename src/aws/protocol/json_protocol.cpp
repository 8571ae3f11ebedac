/*
 * Builds the request from the protocol version, the target and the input object. The operation
 * name is formatted into X-Amz-Target before it is moved into the request's name.
 */
#include "aws/protocol/json_protocol.h"

#include <fmt/format.h>

namespace tv::aws {

OperationRequest makeJsonRequest(Protocol protocol, std::string_view targetPrefix, std::string operation,
                                 const JsonInput& input) {
  OperationRequest request;
  request.headers = {
      {"Content-Type", protocol == Protocol::AwsJson1_0 ? "application/x-amz-json-1.0" : "application/x-amz-json-1.1"},
      {"X-Amz-Target", fmt::format("{}.{}", targetPrefix, operation)},
  };
  request.body = input.dump();
  request.name = std::move(operation);
  return request;
}

}  // namespace tv::aws
