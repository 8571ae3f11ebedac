#pragma once
// EcrCounter: counts the images of every private ECR repository in the account and region, the
// repositories all listed first, then their images side by side. Asked to, it also adds up the compressed
// sizes of the images of each repository it lists (DescribeImages, paged like ListImages), sent
// beside the listings; a size that fails leaves the count as it is.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/counter.h"
#include "interfaces/ecr_client.h"

namespace tv {

class EcrCounter : public Counter {
 public:
  explicit EcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes = false);

  void Call() override;
  CounterResult GetResult() override;
  std::optional<CapacityResult> GetCapacity() override { return capacity_; }

  std::shared_ptr<ECRClient> Client;
  CounterResult Result;

 private:
  tv::Result<std::int64_t> ecrCount();
  tv::Result<std::int64_t> readImagesOf(const std::vector<std::string>& repositoryNames);
  static std::string permissionSuggestion();

  const bool measureBytes_;
  std::int64_t bytes_ = 0;
  std::optional<tv::Error> sizeError_;  // the first failure; no repository is measured after it
  std::optional<CapacityResult> capacity_;
};

std::unique_ptr<EcrCounter> NewEcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes = false);

}  // namespace tv
