#include "counter/ecr_counter.h"

#include <utility>

#include <fmt/format.h>

#include "counter/gauge_outcome.h"
#include "counter/outcome.h"
#include "counter/paging.h"
#include "counter/paging_together.h"

namespace tv {
namespace {

constexpr const char* kEcrCounterClass = "AWS::ECR::Repository";

}  // namespace

// The most images one DescribeImages page holds.
constexpr std::int32_t kImagesPerPage = 1000;

EcrCounter::EcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes)
    : Client(std::move(client)), Result(counter::presetResult(kEcrCounterClass)), measureBytes_(measureBytes) {}

void EcrCounter::Call() {
  Result = counter::finishCount(ecrCount(), kEcrCounterClass, permissionSuggestion);
  if (!measureBytes_) return;
  tv::Result<counter::Measured> measured = counter::Measured{.bytes = bytes_, .asOf = ""};
  if (Result.Error) {
    measured = std::unexpected(Error::wrap(*Result.Error, "the images could not be counted"));
  } else if (sizeError_) {
    measured = std::unexpected(*sizeError_);
  }
  capacity_ = counter::finishMeasure(std::move(measured), kEcrCounterClass, "compressed image bytes");
}

void EcrCounter::measureRepositories(const std::vector<std::string>& repositoryNames) {
  if (sizeError_) return;
  std::vector<aws::ecr::DescribeImagesRequest> requests;
  for (const std::string& repositoryName : repositoryNames) {
    aws::ecr::DescribeImagesRequest request;
    request.RepositoryName = repositoryName;
    request.MaxResults = kImagesPerPage;
    requests.push_back(std::move(request));
  }
  auto described = counter::forEachPageTogether(
      std::move(requests), {"ECR", "DescribeImages", counter::EmptyToken::Continues},
      [this](auto slice) { return Client->DescribeImagesBatch(slice); },
      [this, &repositoryNames](std::size_t listing, const aws::ecr::DescribeImagesResponse& response) -> Status {
        for (const auto& image : response.ImageDetails) {
          const std::string name = fmt::format("image {} in repository {}", image.ImageDigest.value_or("(no digest)"),
                                               repositoryNames[listing]);
          if (!image.ImageSizeInBytes) return failf("{} is described without its size", name);
          TV_TRY(counter::addBytes(bytes_, *image.ImageSizeInBytes, name));
        }
        return {};
      });
  if (!described) {
    sizeError_ = Error::wrap(std::move(described.error().error), "failed to describe images in repository {}",
                             repositoryNames[described.error().listing]);
  }
}

CounterResult EcrCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcrCounter::ecrCount() {
  std::int64_t total = 0;
  TV_TRY(counter::forEachPage(
      aws::ecr::DescribeRepositoriesRequest{}, {"ECR", "DescribeRepositories", counter::EmptyToken::Continues},
      [this](const auto& page) {
        return counter::wrapFailure(Client->DescribeRepositories(page), "failed to list ECR repositories");
      },
      [this, &total](const aws::ecr::DescribeRepositoriesResponse& response) -> Status {
        std::vector<std::string> named;
        for (const auto& repository : response.Repositories) {
          // An entry without a name names no repository whose images could be listed.
          if (!repository.RepositoryName.value_or("").empty()) named.push_back(*repository.RepositoryName);
        }
        TV_TRY_ASSIGN(std::int64_t images, countImagesInRepositories(named));
        total += images;
        // The page's repositories are described together, once their images are counted.
        if (measureBytes_) measureRepositories(named);
        return {};
      }));
  return total;
}

// The images of a page's repositories, listed side by side.
tv::Result<std::int64_t> EcrCounter::countImagesInRepositories(const std::vector<std::string>& repositoryNames) {
  std::vector<aws::ecr::ListImagesRequest> requests;
  for (const std::string& repositoryName : repositoryNames) {
    aws::ecr::ListImagesRequest request;
    request.RepositoryName = repositoryName;
    requests.push_back(std::move(request));
  }
  std::int64_t count = 0;
  auto listed = counter::forEachPageTogether(
      std::move(requests), {"ECR", "ListImages", counter::EmptyToken::Continues},
      [this](auto slice) { return Client->ListImagesBatch(slice); },
      [&count](std::size_t, const aws::ecr::ListImagesResponse& response) -> Status {
        count += static_cast<std::int64_t>(response.ImageIds.size());
        return {};
      });
  if (!listed) {
    return std::unexpected(Error::wrap(std::move(listed.error().error), "failed to list images in repository {}",
                                       repositoryNames[listed.error().listing]));
  }
  return count;
}

std::string EcrCounter::permissionSuggestion() {
  return "\nTo scan ECR repositories, the provided credentials must have the following permissions:\n"
         "  - ecr:DescribeRepositories\n  - ecr:ListImages\n";
}

std::unique_ptr<EcrCounter> NewEcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes) {
  return std::make_unique<EcrCounter>(std::move(client), measureBytes);
}

}  // namespace tv
