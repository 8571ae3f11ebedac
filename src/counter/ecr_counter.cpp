#include "counter/ecr_counter.h"

#include <utility>
#include <variant>

#include "counter/outcome.h"
#include "counter/paging.h"
#include "counter/paging_together.h"
#include "counter/registry_images.h"

namespace tv {
namespace {

constexpr const char* kEcrCounterClass = "AWS::ECR::Repository";

// The most images one DescribeImages page holds.
constexpr std::int32_t kImagesPerPage = 1000;

// The groups of the pagings: the images' listings for the count, then their descriptions
// for the sizes, which count only while the count stands.
enum ImagePagingGroup : std::size_t { kImageListings, kImageDescriptions };

const counter::Listing kListImages{"ECR", "ListImages", counter::EmptyToken::Continues};
const counter::Listing kDescribeImages{"ECR", "DescribeImages", counter::EmptyToken::Continues};

counter::ListingGroup<aws::ecr::ImagePageRequest> imageListings(const std::vector<std::string>& repositoryNames) {
  counter::ListingGroup<aws::ecr::ImagePageRequest> group{kListImages, {}};
  for (const std::string& name : repositoryNames) group.requests.emplace_back(aws::ecr::ListImagesRequest{name, std::nullopt});
  return group;
}

counter::ListingGroup<aws::ecr::ImagePageRequest> imageDescriptions(const std::vector<std::string>& repositoryNames) {
  counter::ListingGroup<aws::ecr::ImagePageRequest> group{kDescribeImages, {}};
  for (const std::string& name : repositoryNames) {
    group.requests.emplace_back(aws::ecr::DescribeImagesRequest{name, kImagesPerPage, std::nullopt});
  }
  return group;
}

}  // namespace

EcrCounter::EcrCounter(std::shared_ptr<ECRClient> client, bool measureBytes)
    : Client(std::move(client)), Result(counter::presetResult(kEcrCounterClass)), measureBytes_(measureBytes) {}

void EcrCounter::Call() {
  Result = counter::finishCount(ecrCount(), kEcrCounterClass, permissionSuggestion);
  if (measureBytes_) capacity_ = counter::finishImageSizes(Result, bytes_, sizeError_, kEcrCounterClass);
}

CounterResult EcrCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcrCounter::ecrCount() {
  return counter::countImagesOfRepositories(
      aws::ecr::DescribeRepositoriesRequest{}, {"ECR", "DescribeRepositories", counter::EmptyToken::Continues},
      [this](const auto& page) {
        return counter::wrapFailure(Client->DescribeRepositories(page), "failed to list ECR repositories");
      },
      [this](const std::vector<std::string>& names) { return readImagesOf(names); });
}

// The images of the repositories: their listings for the count and, when sizes are asked
// for, their descriptions, all side by side, each repository's pages in step with the others'
// (the first pages of all, then the next pages of those that have more). Counts and sizes fail
// as they would one repository after another: with the first repository, in listing order, whose
// listing (or description) failed. A size that fails never changes the count.
tv::Result<std::int64_t> EcrCounter::readImagesOf(const std::vector<std::string>& repositoryNames) {
  std::vector<counter::ListingGroup<aws::ecr::ImagePageRequest>> groups;
  groups.push_back(imageListings(repositoryNames));
  if (measureBytes_ && !sizeError_) groups.push_back(imageDescriptions(repositoryNames));
  std::int64_t count = 0;
  auto failures = counter::forEachPageTogether(
      std::move(groups), [this](auto slice) { return Client->ImagePagesBatch(slice); },
      [&](std::size_t, std::size_t repository, const aws::ecr::ImagePageResponse& page) -> Status {
        if (const auto* listed = std::get_if<aws::ecr::ListImagesResponse>(&page)) {
          count += static_cast<std::int64_t>(listed->ImageIds.size());
          return {};
        }
        for (const auto& image : std::get<aws::ecr::DescribeImagesResponse>(page).ImageDetails) {
          TV_TRY(counter::addImageBytes(bytes_, image, repositoryNames[repository]));
        }
        return {};
      });
  if (auto& failed = failures[kImageListings]) {
    return std::unexpected(Error::wrap(std::move(failed->error), "failed to list images in repository {}",
                                       repositoryNames[failed->listing]));
  }
  if (failures.size() > kImageDescriptions && failures[kImageDescriptions]) {
    auto& failed = *failures[kImageDescriptions];
    sizeError_ = Error::wrap(std::move(failed.error), "failed to describe images in repository {}",
                             repositoryNames[failed.listing]);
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
