#pragma once
// EcrCounter: counts the images of every private ECR repository in the account and region.

#include <cstdint>
#include <memory>
#include <string>

#include "interfaces/counter.h"
#include "interfaces/ecr_client.h"

namespace tv {

class EcrCounter : public Counter {
 public:
  explicit EcrCounter(std::shared_ptr<ECRClient> client);

  void Call() override;
  CounterResult GetResult() override;

  std::shared_ptr<ECRClient> Client;
  CounterResult Result;

 private:
  tv::Result<std::int64_t> ecrCount();
  tv::Result<std::int64_t> countImagesInRepository(const std::string& repositoryName);
  static std::string permissionSuggestion();
};

std::unique_ptr<EcrCounter> NewEcrCounter(std::shared_ptr<ECRClient> client);

}  // namespace tv
