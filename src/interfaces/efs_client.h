/*
 * Abstract access to the EFS file system descriptions, answered with a response or an error.
 */
#pragma once
#include "aws/model/efs.h"
#include "base/error.h"

namespace tv {

class EFSClient {
 public:
  virtual ~EFSClient() = default;
  virtual Result<aws::efs::DescribeFileSystemsResponse> DescribeFileSystems(const aws::efs::DescribeFileSystemsRequest& request) = 0;
};

}  // namespace tv
