/*
 * Abstract access to STS AssumeRole, answered with a response or an error.
 */
#pragma once
#include "aws/model/sts.h"
#include "base/error.h"

namespace tv {

class STSClient {
 public:
  virtual ~STSClient() = default;
  virtual Result<aws::sts::AssumeRoleResponse> AssumeRole(const aws::sts::AssumeRoleRequest& request) = 0;
};

}  // namespace tv
