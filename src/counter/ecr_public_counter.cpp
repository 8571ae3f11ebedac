/*
 * Counts the images of public ECR repositories and, when measureBytes_ is set, sums their sizes
 * from the same pages. Call drives it: the repositories are listed, their names go to
 * countImagesInRepositories, and each page of images adds to the count and, through addSizes, to
 * bytes_. A failed listing ends the count with an error, while a failed size is set aside in
 * sizeError_ and leaves the count alone.
 */
#include "counter/ecr_public_counter.h"

#include <utility>

#include "counter/outcome.h"
#include "counter/paging.h"
#include "counter/paging_together.h"
#include "counter/registry_images.h"

namespace tv {
namespace {

constexpr const char* kEcrPublicCounterClass = "AWS::ECR::PublicRepository";

}  // namespace

EcrPublicCounter::EcrPublicCounter(std::shared_ptr<ECRPublicClient> client, bool measureBytes)
    : Client(std::move(client)), Result(counter::presetResult(kEcrPublicCounterClass)), measureBytes_(measureBytes) {}

void EcrPublicCounter::Call() {
  // This has to run first: it fills bytes_ and sizeError_, and finishImageSizes needs both as well
  // as the finished Result.
  Result = counter::finishCount(ecrPublicCount(), kEcrPublicCounterClass, permissionSuggestion);
  if (measureBytes_) capacity_ = counter::finishImageSizes(Result, bytes_, sizeError_, kEcrPublicCounterClass);
}

CounterResult EcrPublicCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcrPublicCounter::ecrPublicCount() {
  return counter::countImagesOfRepositories(
      aws::ecrpublic::DescribeRepositoriesRequest{},
      {"ECR Public", "DescribeRepositories", counter::EmptyToken::Continues},
      [this](const auto& page) {
        return counter::wrapFailure(Client->DescribeRepositories(page), "failed to list public ECR repositories");
      },
      [this](const std::vector<std::string>& names) { return countImagesInRepositories(names); });
}

// The images of the repositories, described side by side.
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
        // A size error goes into this repository's own slot and the page still succeeds, so the
        // counting goes on.
        if (measureBytes_) addSizes(response, repositoryNames[listing], sizeErrors[listing]);
        return {};
      });
  if (!listed) {
    return std::unexpected(Error::wrap(std::move(listed.error().error), "failed to describe images in repository {}",
                                       repositoryNames[listed.error().listing]));
  }
  // Takes the first error in listing order. With slots {none, E1, E2}, the first pass moves
  // nothing in, the second stores E1 and the third stops. An error already held on entry is kept.
  for (auto& sizeError : sizeErrors) {
    if (sizeError_) break;
    sizeError_ = std::move(sizeError);
  }
  return count;
}

void EcrPublicCounter::addSizes(const aws::ecrpublic::DescribeImagesResponse& response,
                                const std::string& repositoryName, std::optional<tv::Error>& sizeError) {
  for (const auto& image : response.ImageDetails) {
    // sizeError_ is not set until the paging of the group is over, so within it a failure stops
    // the sizes of its own repository, on this page and later ones.
    if (sizeError_ || sizeError) return;
    if (auto added = counter::addImageBytes(bytes_, image, repositoryName); !added) sizeError = std::move(added).error();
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
