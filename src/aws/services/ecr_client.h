#pragma once
// The ECR client. Safe for concurrent use.

#include <span>
#include <vector>

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/ecr.h"
#include "base/error.h"

namespace tv::aws {

class EcrApiClient {
 public:
  explicit EcrApiClient(ClientConfig config);

  Result<ecr::DescribeRepositoriesResponse> DescribeRepositories(const ecr::DescribeRepositoriesRequest& request);
  Result<ecr::ListImagesResponse> ListImages(const ecr::ListImagesRequest& request);
  Result<ecr::DescribeImagesResponse> DescribeImages(const ecr::DescribeImagesRequest& request);
  // Every request in flight at once, listings and descriptions alike; the answers in their order.
  std::vector<Result<ecr::ImagePageResponse>> ImagePagesBatch(std::span<const ecr::ImagePageRequest> requests);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
