#pragma once
#include "aws/model/ecrpublic.h"
#include "base/error.h"

namespace tv {

class ECRPublicClient {
 public:
  virtual ~ECRPublicClient() = default;
  virtual Result<aws::ecrpublic::DescribeImagesResponse> DescribeImages(
      const aws::ecrpublic::DescribeImagesRequest& request) = 0;
  virtual Result<aws::ecrpublic::DescribeRepositoriesResponse> DescribeRepositories(
      const aws::ecrpublic::DescribeRepositoriesRequest& request) = 0;
};

}  // namespace tv
