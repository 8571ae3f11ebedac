#pragma once
// The request pipeline of one service client: endpoint resolution, SigV4 signing, the transport,
// error decoding and the retry strategy. Safe for concurrent use.

#include <memory>

#include "aws/operation.h"
#include "aws/client_config.h"
#include "aws/http/http_client.h"
#include "base/error.h"

namespace tv::aws {

class RequestPipeline {
 public:
  RequestPipeline(ServiceInfo service, ClientConfig config);
  ~RequestPipeline();
  RequestPipeline(const RequestPipeline&) = delete;
  RequestPipeline& operator=(const RequestPipeline&) = delete;

  // Sends the operation until it succeeds (2xx) or the retry strategy gives up. An error names the
  // service and operation, e.g. "operation error STS: AssumeRole, https response error
  // StatusCode: 403, RequestID: ..., api error AccessDenied: ...", and carries the AWS details.
  Result<HttpResponse> invoke(const OperationRequest& request);

  const ClientConfig& config() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tv::aws
