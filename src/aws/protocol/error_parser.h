#pragma once
// Reads the AWS error out of an error response, whatever shape it came in: the protocol says what
// to expect, but the body is sniffed (JSON, XML or neither), since proxies and emulators answer
// with other shapes. Without a code in the body or headers, the HTTP status stands in as the code.

#include <string>

#include "aws/operation.h"
#include "aws/http/http_client.h"

namespace tv::aws {

struct AwsErrorInfo {
  std::string code;        // cleaned: "ThrottlingException", never "ns#Code" or "Code:http://..."
  std::string message;
  std::string request_id;
};

AwsErrorInfo parseErrorResponse(Protocol protocol, const HttpResponse& response);

}  // namespace tv::aws
