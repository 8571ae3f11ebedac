#pragma once
// The request pipeline of one service client: endpoint resolution, SigV4 signing, the transport,
// error decoding and the retry strategy. Safe for concurrent use.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

  // Each request as invoke sends it, with the attempts of all of them in flight together; the
  // outcomes in the order of the requests. A member to be retried waits for its backoff while
  // the others go on; the next round of attempts goes after the longest such backoff.
  std::vector<Result<HttpResponse>> invokeAll(std::span<const OperationRequest> requests);

  const ClientConfig& config() const;

 private:
  struct State;
  struct Call;
  std::unexpected<Error> failure(const Call& call, std::string text, std::optional<AwsErrorDetails> details = std::nullopt) const;
  void begin(Call& call) const;
  std::optional<HttpRequest> nextAttempt(Call& call) const;
  void judge(Call& call, std::expected<HttpResponse, TransportError> sent) const;

  std::unique_ptr<State> state_;
};

}  // namespace tv::aws
