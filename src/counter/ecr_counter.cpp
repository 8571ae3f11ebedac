#include "counter/ecr_counter.h"

#include <utility>

#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {
namespace {

constexpr const char* kEcrCounterClass = "AWS::ECR::Repository";

}  // namespace

EcrCounter::EcrCounter(std::shared_ptr<ECRClient> client)
    : Client(std::move(client)), Result(counter::presetResult(kEcrCounterClass)) {}

void EcrCounter::Call() { Result = counter::finishCount(ecrCount(), kEcrCounterClass, permissionSuggestion); }

CounterResult EcrCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcrCounter::ecrCount() {
  std::int64_t total = 0;
  TV_TRY(counter::forEachPage(
      aws::ecr::DescribeRepositoriesRequest{}, {"ECR", "DescribeRepositories", counter::EmptyToken::Continues},
      [this](const auto& page) {
        return counter::wrapFailure(Client->DescribeRepositories(page), "failed to list ECR repositories");
      },
      [this, &total](const aws::ecr::DescribeRepositoriesResponse& response) -> Status {
        for (const auto& repository : response.Repositories) {
          // An entry without a name names no repository whose images could be listed.
          if (repository.RepositoryName.value_or("").empty()) continue;
          TV_TRY_ASSIGN(std::int64_t images, countImagesInRepository(*repository.RepositoryName));
          total += images;
        }
        return {};
      }));
  return total;
}

tv::Result<std::int64_t> EcrCounter::countImagesInRepository(const std::string& repositoryName) {
  aws::ecr::ListImagesRequest request;
  request.RepositoryName = repositoryName;
  std::int64_t count = 0;
  Status listed = counter::forEachPage(
      std::move(request), {"ECR", "ListImages", counter::EmptyToken::Continues},
      [this](const auto& page) { return Client->ListImages(page); },
      [&count](const aws::ecr::ListImagesResponse& response) -> Status {
        count += static_cast<std::int64_t>(response.ImageIds.size());
        return {};
      });
  TV_TRY(counter::wrapFailure(std::move(listed), "failed to list images in repository {}", repositoryName));
  return count;
}

std::string EcrCounter::permissionSuggestion() {
  return "\nTo scan ECR repositories, the provided credentials must have the following permissions:\n"
         "  - ecr:DescribeRepositories\n  - ecr:ListImages\n";
}

std::unique_ptr<EcrCounter> NewEcrCounter(std::shared_ptr<ECRClient> client) {
  return std::make_unique<EcrCounter>(std::move(client));
}

}  // namespace tv
