#pragma once
// The transport for the local credential endpoints (instance metadata, container credentials):
// short timeouts, since off EC2 or outside a container those addresses simply do not answer, and
// a small limit on an answer's size, since every real answer is a few kilobytes at most.

#include <memory>

#include "aws/http/http_client.h"

namespace tv::aws {

// Process-wide; built on first use.
std::shared_ptr<HttpClient> metadataHttpClient();

}  // namespace tv::aws
