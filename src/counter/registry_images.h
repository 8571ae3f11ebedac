#pragma once
// What the ECR and ECR Public counters share: both page through a registry's repositories and
// read the images of all of them together, and both may add up the compressed sizes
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

// Pages through all the repositories as forEachPage does, then returns what
// `imagesOf(const std::vector<std::string>& names)` finds in all the named repositories together,
// so that every image listing can go side by side with the others, whatever page its repository
// came on. The failure returned is the one that reading page by page would have met first: when a
// page of repositories fails, the images of the repositories listed before it are read, and a
// failure among them comes first.
template <typename Request, typename DescribeRepositories, typename ImagesOf>
Result<std::int64_t> countImagesOfRepositories(Request request, const Listing& listing,
                                               DescribeRepositories&& describeRepositories, ImagesOf&& imagesOf) {
  std::vector<std::string> names;
  Status listed = forEachPage(std::move(request), listing, describeRepositories, [&](const auto& response) -> Status {
    for (const auto& repository : response.Repositories) {
      // An entry without a name names no repository whose images could be listed.
      if (!repository.RepositoryName.value_or("").empty()) names.push_back(*repository.RepositoryName);
    }
    return {};
  });
  if (listed) return imagesOf(names);
  if (!names.empty()) TV_TRY(imagesOf(names));
  return std::unexpected(std::move(listed).error());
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
