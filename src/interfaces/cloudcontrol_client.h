#pragma once
#include "aws/model/cloudcontrol.h"
#include "base/error.h"

namespace tv {

// Shared by up to seven counters at once: implementations are safe for concurrent use.
class CloudControlClient {
 public:
  virtual ~CloudControlClient() = default;
  virtual Result<aws::cloudcontrol::ListResourcesResponse> ListResources(
      const aws::cloudcontrol::ListResourcesRequest& request) = 0;
};

}  // namespace tv
