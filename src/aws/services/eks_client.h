#pragma once
// The EKS client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/eks.h"
#include "base/error.h"

namespace tv::aws {

class EksApiClient {
 public:
  explicit EksApiClient(ClientConfig config);

  Result<eks::ListClustersResponse> ListClusters(const eks::ListClustersRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
