#include "counter/ecr_public_counter.h"

#include <utility>

#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {
namespace {

constexpr const char* kEcrPublicCounterClass = "AWS::ECR::PublicRepository";

}  // namespace

EcrPublicCounter::EcrPublicCounter(std::shared_ptr<ECRPublicClient> client)
    : Client(std::move(client)), Result(counter::presetResult(kEcrPublicCounterClass)) {}

void EcrPublicCounter::Call() { Result = counter::finishCount(ecrPublicCount(), kEcrPublicCounterClass, permissionSuggestion); }

CounterResult EcrPublicCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcrPublicCounter::ecrPublicCount() {
  std::int64_t total = 0;
  TV_TRY(counter::forEachPage(
      aws::ecrpublic::DescribeRepositoriesRequest{},
      {"ECR Public", "DescribeRepositories", counter::EmptyToken::Continues},
      [this](const auto& page) {
        return counter::wrapFailure(Client->DescribeRepositories(page), "failed to list public ECR repositories");
      },
      [this, &total](const aws::ecrpublic::DescribeRepositoriesResponse& response) -> Status {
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

tv::Result<std::int64_t> EcrPublicCounter::countImagesInRepository(const std::string& repositoryName) {
  aws::ecrpublic::DescribeImagesRequest request;
  request.RepositoryName = repositoryName;
  std::int64_t count = 0;
  Status listed = counter::forEachPage(
      std::move(request), {"ECR Public", "DescribeImages", counter::EmptyToken::Continues},
      [this](const auto& page) { return Client->DescribeImages(page); },
      [&count](const aws::ecrpublic::DescribeImagesResponse& response) -> Status {
        count += static_cast<std::int64_t>(response.ImageDetails.size());
        return {};
      });
  TV_TRY(counter::wrapFailure(std::move(listed), "failed to describe images in repository {}", repositoryName));
  return count;
}

std::string EcrPublicCounter::permissionSuggestion() {
  return "\nTo scan public ECR repositories, the provided credentials must have the following permissions:\n"
         "  - ecr-public:DescribeRepositories\n  - ecr-public:DescribeImages\n";
}

std::unique_ptr<EcrPublicCounter> NewEcrPublicCounter(std::shared_ptr<ECRPublicClient> client) {
  return std::make_unique<EcrPublicCounter>(std::move(client));
}

}  // namespace tv
