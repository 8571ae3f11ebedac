#pragma once
// The Cloud Control API client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/cloudcontrol.h"
#include "base/error.h"

namespace tv::aws {

class CloudControlApiClient {
 public:
  explicit CloudControlApiClient(ClientConfig config);

  Result<cloudcontrol::ListResourcesResponse> ListResources(const cloudcontrol::ListResourcesRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
