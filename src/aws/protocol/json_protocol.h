#pragma once
// Requests of the awsJson1_0 and awsJson1_1 protocols: POST / with the operation named in
// X-Amz-Target and the input as a JSON object. Members that are not set are left out, so an
// empty input is "{}". The two versions differ only in the Content-Type.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "aws/operation.h"

namespace tv::aws {

// Keeps members in the order they were set, as the model lists them.
using JsonInput = nlohmann::ordered_json;

// An empty input object, to be filled member by member.
inline JsonInput emptyJsonInput() { return JsonInput::object(); }

OperationRequest makeJsonRequest(Protocol protocol, std::string_view targetPrefix, std::string operation,
                                 const JsonInput& input);

}  // namespace tv::aws
