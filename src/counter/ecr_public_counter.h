#pragma once
// EcrPublicCounter: counts the images of every public ECR repository of the account. Asked to, it
// also adds up their compressed sizes from the same answers, without a request more. The
// repositories are all listed first, then described side by side.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/counter.h"
#include "interfaces/ecrpublic_client.h"

namespace tv {

class EcrPublicCounter : public Counter {
 public:
  explicit EcrPublicCounter(std::shared_ptr<ECRPublicClient> client, bool measureBytes = false);

  void Call() override;
  CounterResult GetResult() override;
  std::optional<CapacityResult> GetCapacity() override { return capacity_; }

  std::shared_ptr<ECRPublicClient> Client;
  CounterResult Result;

 private:
  tv::Result<std::int64_t> ecrPublicCount();
  tv::Result<std::int64_t> countImagesInRepositories(const std::vector<std::string>& repositoryNames);
  static std::string permissionSuggestion();
  // Adds the page's sizes; the first that cannot be had goes to `sizeError`, and none is added
  // once a size has failed.
  void addSizes(const aws::ecrpublic::DescribeImagesResponse& response, const std::string& repositoryName,
                std::optional<tv::Error>& sizeError);

  const bool measureBytes_;
  std::int64_t bytes_ = 0;
  std::optional<tv::Error> sizeError_;  // the first image that has no size
  std::optional<CapacityResult> capacity_;
};

std::unique_ptr<EcrPublicCounter> NewEcrPublicCounter(std::shared_ptr<ECRPublicClient> client,
                                                      bool measureBytes = false);

}  // namespace tv
