#pragma once
// EcrPublicCounter: counts the images of every public ECR repository of the account.

#include <cstdint>
#include <memory>
#include <string>

#include "interfaces/counter.h"
#include "interfaces/ecrpublic_client.h"

namespace tv {

class EcrPublicCounter : public Counter {
 public:
  explicit EcrPublicCounter(std::shared_ptr<ECRPublicClient> client);

  void Call() override;
  CounterResult GetResult() override;

  std::shared_ptr<ECRPublicClient> Client;
  CounterResult Result;

 private:
  tv::Result<std::int64_t> ecrPublicCount();
  tv::Result<std::int64_t> countImagesInRepository(const std::string& repositoryName);
  static std::string permissionSuggestion();
};

std::unique_ptr<EcrPublicCounter> NewEcrPublicCounter(std::shared_ptr<ECRPublicClient> client);

}  // namespace tv
