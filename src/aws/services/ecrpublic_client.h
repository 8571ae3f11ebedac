#pragma once
// The ECR Public client. Safe for concurrent use.

#include <span>
#include <vector>

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/ecrpublic.h"
#include "base/error.h"

namespace tv::aws {

class EcrPublicApiClient {
 public:
  explicit EcrPublicApiClient(ClientConfig config);

  Result<ecrpublic::DescribeRepositoriesResponse> DescribeRepositories(
      const ecrpublic::DescribeRepositoriesRequest& request);
  Result<ecrpublic::DescribeImagesResponse> DescribeImages(const ecrpublic::DescribeImagesRequest& request);
  // Every request in flight at once; the answers in their order.
  std::vector<Result<ecrpublic::DescribeImagesResponse>> DescribeImagesBatch(
      std::span<const ecrpublic::DescribeImagesRequest> requests);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
