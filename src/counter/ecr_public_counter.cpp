#include "counter/ecr_public_counter.h"

#include <utility>

#include <fmt/format.h>

#include "counter/gauge_outcome.h"
#include "counter/outcome.h"
#include "counter/paging.h"
#include "counter/paging_together.h"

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
        std::vector<std::string> names;
        for (const auto& repository : response.Repositories) {
          // An entry without a name names no repository whose images could be listed.
          if (!repository.RepositoryName.value_or("").empty()) names.push_back(*repository.RepositoryName);
        }
        TV_TRY_ASSIGN(std::int64_t images, countImagesInRepositories(names));
        total += images;
        return {};
      }));
  return total;
}

// The images of one page's repositories, described side by side.
tv::Result<std::int64_t> EcrPublicCounter::countImagesInRepositories(const std::vector<std::string>& repositoryNames) {
  std::vector<aws::ecrpublic::DescribeImagesRequest> requests;
  for (const std::string& repositoryName : repositoryNames) requests.push_back({repositoryName, std::nullopt});
  std::int64_t count = 0;
  // Kept per repository so that the one reported is the first in listing order, as if the
  // repositories had been described one after another.
  std::vector<std::optional<tv::Error>> sizeErrors(repositoryNames.size());
  auto listed = counter::forEachPageTogether(
      std::move(requests), {"ECR Public", "DescribeImages", counter::EmptyToken::Continues},
      [this](auto slice) { return Client->DescribeImagesBatch(slice); },
      [this, &count, &repositoryNames, &sizeErrors](std::size_t listing,
                                                    const aws::ecrpublic::DescribeImagesResponse& response) -> Status {
        count += static_cast<std::int64_t>(response.ImageDetails.size());
        if (measureBytes_) addSizes(response, repositoryNames[listing], sizeErrors[listing]);
        return {};
      });
  if (!listed) {
    return std::unexpected(Error::wrap(std::move(listed.error().error), "failed to describe images in repository {}",
                                       repositoryNames[listed.error().listing]));
  }
  for (auto& sizeError : sizeErrors) {
    if (sizeError_) break;
    sizeError_ = std::move(sizeError);
  }
  return count;
}

void EcrPublicCounter::addSizes(const aws::ecrpublic::DescribeImagesResponse& response,
                                const std::string& repositoryName, std::optional<tv::Error>& sizeError) {
  for (const auto& image : response.ImageDetails) {
    if (sizeError_ || sizeError) return;
    const std::string name = fmt::format("image {} in repository {}", image.ImageDigest.value_or("(no digest)"), repositoryName);
    if (!image.ImageSizeInBytes) {
      sizeError = Error(fmt::format("{} is described without its size", name));
    } else if (auto added = counter::addBytes(bytes_, *image.ImageSizeInBytes, name); !added) {
      sizeError = std::move(added).error();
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
