/*
 * Abstract access to the EKS cluster listing, answered with a response or an error.
 */
#pragma once
#include "aws/model/eks.h"
#include "base/error.h"

namespace tv {

class EKSClient {
 public:
  virtual ~EKSClient() = default;
  virtual Result<aws::eks::ListClustersResponse> ListClusters(const aws::eks::ListClustersRequest& request) = 0;
};

}  // namespace tv
