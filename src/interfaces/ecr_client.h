#pragma once
#include "aws/model/ecr.h"
#include "base/error.h"

namespace tv {

class ECRClient {
 public:
  virtual ~ECRClient() = default;
  virtual Result<aws::ecr::DescribeRepositoriesResponse> DescribeRepositories(
      const aws::ecr::DescribeRepositoriesRequest& request) = 0;
  virtual Result<aws::ecr::ListImagesResponse> ListImages(const aws::ecr::ListImagesRequest& request) = 0;
  virtual Result<aws::ecr::DescribeImagesResponse> DescribeImages(const aws::ecr::DescribeImagesRequest& request) = 0;
};

}  // namespace tv
