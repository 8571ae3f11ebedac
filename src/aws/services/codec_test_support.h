#pragma once
// Helpers shared by the codec tests: a recorded 200 answer and the JSON headers every awsJson
// request carries.

#include <string>

#include "aws/http/http_client.h"

namespace tv::aws::testing {

inline HttpResponse answer(std::string body, std::string contentType = "application/x-amz-json-1.1") {
  return HttpResponse{200, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

inline HttpHeaders jsonHeaders(std::string contentType, std::string target) {
  return {{"Content-Type", std::move(contentType)}, {"X-Amz-Target", std::move(target)}};
}

}  // namespace tv::aws::testing
