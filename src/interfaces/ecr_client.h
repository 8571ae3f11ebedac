#pragma once
#include <span>
#include <vector>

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
  // The batch calls give the answers in the order of the requests. These defaults ask one after
  // another; the AWS client has them all in flight at once.
  virtual std::vector<Result<aws::ecr::ListImagesResponse>> ListImagesBatch(
      std::span<const aws::ecr::ListImagesRequest> requests) {
    std::vector<Result<aws::ecr::ListImagesResponse>> answers;
    for (const auto& request : requests) answers.push_back(ListImages(request));
    return answers;
  }
  virtual std::vector<Result<aws::ecr::DescribeImagesResponse>> DescribeImagesBatch(
      std::span<const aws::ecr::DescribeImagesRequest> requests) {
    std::vector<Result<aws::ecr::DescribeImagesResponse>> answers;
    for (const auto& request : requests) answers.push_back(DescribeImages(request));
    return answers;
  }
};

}  // namespace tv
