#pragma once
#include <span>
#include <vector>

#include "aws/model/ecrpublic.h"
#include "base/error.h"

namespace tv {

class ECRPublicClient {
 public:
  virtual ~ECRPublicClient() = default;
  virtual Result<aws::ecrpublic::DescribeImagesResponse> DescribeImages(
      const aws::ecrpublic::DescribeImagesRequest& request) = 0;
  // The answers in the order of the requests. This default asks one after another; the AWS client
  // has them all in flight at once.
  virtual std::vector<Result<aws::ecrpublic::DescribeImagesResponse>> DescribeImagesBatch(
      std::span<const aws::ecrpublic::DescribeImagesRequest> requests) {
    std::vector<Result<aws::ecrpublic::DescribeImagesResponse>> answers;
    for (const auto& request : requests) answers.push_back(DescribeImages(request));
    return answers;
  }
  virtual Result<aws::ecrpublic::DescribeRepositoriesResponse> DescribeRepositories(
      const aws::ecrpublic::DescribeRepositoriesRequest& request) = 0;
};

}  // namespace tv
