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
  // Pages of several repositories' images, listings and descriptions alike, the answers in the
  // order of the requests. This default asks one after another; the AWS client has them all in
  // flight at once.
  virtual std::vector<Result<aws::ecr::ImagePageResponse>> ImagePagesBatch(
      std::span<const aws::ecr::ImagePageRequest> requests) {
    std::vector<Result<aws::ecr::ImagePageResponse>> answers;
    for (const auto& request : requests) {
      if (const auto* listing = std::get_if<aws::ecr::ListImagesRequest>(&request)) {
        answers.push_back(ListImages(*listing));
      } else {
        answers.push_back(DescribeImages(std::get<aws::ecr::DescribeImagesRequest>(request)));
      }
    }
    return answers;
  }
};

}  // namespace tv
