#include "counter/ecr_public_counter.h"

#include <utility>

#include <fmt/format.h>

#include "counter/gauge_outcome.h"
#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {
namespace {

constexpr const char* kEcrPublicCounterClass = "AWS::ECR::PublicRepository";

}  // namespace

EcrPublicCounter::EcrPublicCounter(std::shared_ptr<ECRPublicClient> client, bool measureBytes)
    : Client(std::move(client)), Result(counter::presetResult(kEcrPublicCounterClass)), measureBytes_(measureBytes) {}

void EcrPublicCounter::Call() {
  Result = counter::finishCount(ecrPublicCount(), kEcrPublicCounterClass, permissionSuggestion);
  if (!measureBytes_) return;
  tv::Result<counter::Measured> measured = counter::Measured{.bytes = bytes_, .asOf = ""};
  if (Result.Error) {
    measured = std::unexpected(Error::wrap(*Result.Error, "the images could not be counted"));
  } else if (sizeError_) {
    measured = std::unexpected(*sizeError_);
  }
  capacity_ = counter::finishMeasure(std::move(measured), kEcrPublicCounterClass, "compressed image bytes");
}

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
      [this, &count, &repositoryName](const aws::ecrpublic::DescribeImagesResponse& response) -> Status {
        count += static_cast<std::int64_t>(response.ImageDetails.size());
        if (measureBytes_) addSizes(response, repositoryName);
        return {};
      });
  TV_TRY(counter::wrapFailure(std::move(listed), "failed to describe images in repository {}", repositoryName));
  return count;
}

void EcrPublicCounter::addSizes(const aws::ecrpublic::DescribeImagesResponse& response,
                                const std::string& repositoryName) {
  for (const auto& image : response.ImageDetails) {
    if (sizeError_) return;
    const std::string name = fmt::format("image {} in repository {}", image.ImageDigest.value_or("(no digest)"), repositoryName);
    if (!image.ImageSizeInBytes) {
      sizeError_ = Error(fmt::format("{} is described without its size", name));
    } else if (auto added = counter::addBytes(bytes_, *image.ImageSizeInBytes, name); !added) {
      sizeError_ = std::move(added).error();
    }
  }
}

std::string EcrPublicCounter::permissionSuggestion() {
  return "\nTo scan public ECR repositories, the provided credentials must have the following permissions:\n"
         "  - ecr-public:DescribeRepositories\n  - ecr-public:DescribeImages\n";
}

std::unique_ptr<EcrPublicCounter> NewEcrPublicCounter(std::shared_ptr<ECRPublicClient> client, bool measureBytes) {
  return std::make_unique<EcrPublicCounter>(std::move(client), measureBytes);
}

}  // namespace tv
