#pragma once
// What the ECR and ECR Public counters share: both page through a registry's repositories and
// read the images of each page's repositories together, and both may add up the compressed sizes
// of the images they count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "counter/gauge_outcome.h"
#include "counter/paging.h"
#include "interfaces/capacity_gauge.h"
#include "interfaces/counter.h"

namespace tv::counter {

// Pages through the repositories as forEachPage does and adds up what `imagesOfPage(const
// std::vector<std::string>& names)` returns for the named repositories of each page.
template <typename Request, typename DescribeRepositories, typename ImagesOfPage>
Result<std::int64_t> countImagesPageByPage(Request request, const Listing& listing,
                                           DescribeRepositories&& describeRepositories, ImagesOfPage&& imagesOfPage) {
  std::int64_t total = 0;
  TV_TRY(forEachPage(std::move(request), listing, describeRepositories, [&](const auto& response) -> Status {
    std::vector<std::string> names;
    for (const auto& repository : response.Repositories) {
      // An entry without a name names no repository whose images could be listed.
      if (!repository.RepositoryName.value_or("").empty()) names.push_back(*repository.RepositoryName);
    }
    TV_TRY_ASSIGN(std::int64_t images, imagesOfPage(names));
    total += images;
    return {};
  }));
  return total;
}

// Adds the compressed size of one described image to `bytes`; fails when the description has no
// size or the sum would overflow.
template <typename ImageDetail>
Status addImageBytes(std::int64_t& bytes, const ImageDetail& image, std::string_view repositoryName) {
  const std::string name =
      fmt::format("image {} in repository {}", image.ImageDigest.value_or("(no digest)"), repositoryName);
  if (!image.ImageSizeInBytes) return failf("{} is described without its size", name);
  return addBytes(bytes, *image.ImageSizeInBytes, name);
}

// The measure of the images' sizes beside their count: `bytes`, unless the count failed or a size
// could not be had (`sizeError`).
CapacityResult finishImageSizes(const CounterResult& counted, std::int64_t bytes, const std::optional<Error>& sizeError,
                                std::string resourceType);

}  // namespace tv::counter
