/*
 * Plain records for walking private ECR: pages of repositories, then pages of one repository's
 * images. A NextToken in a response goes into the next request of the same kind, and its absence
 * marks the last page.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tv::aws::ecr {

struct DescribeRepositoriesRequest {
  std::optional<std::string> NextToken;
};

struct Repository {
  std::optional<std::string> RepositoryName;
};

struct DescribeRepositoriesResponse {
  std::vector<Repository> Repositories;
  std::optional<std::string> NextToken;
};

struct ListImagesRequest {
  std::string RepositoryName;
  std::optional<std::string> NextToken;
};

// ECR lists an image once per tag, each time with the same digest, and an untagged image without a
// tag. Counting entries is therefore not counting images.
struct ImageIdentifier {
  std::optional<std::string> ImageDigest;
  std::optional<std::string> ImageTag;
};

struct ListImagesResponse {
  std::vector<ImageIdentifier> ImageIds;
  std::optional<std::string> NextToken;
};

struct DescribeImagesRequest {
  std::string RepositoryName;
  std::optional<std::int32_t> MaxResults;  // 1 to 1000
  std::optional<std::string> NextToken;
};

struct ImageDetail {
  std::optional<std::string> ImageDigest;
  // Needs 64 bits: an int32 ends at 2147483647 bytes, just under 2 GiB.
  std::optional<std::int64_t> ImageSizeInBytes;
};

struct DescribeImagesResponse {
  std::vector<ImageDetail> ImageDetails;
  std::optional<std::string> NextToken;
};

// A page of one repository's images, as ListImages lists them or as DescribeImages describes them.
using ImagePageRequest = std::variant<ListImagesRequest, DescribeImagesRequest>;
using ImagePageResponse = std::variant<ListImagesResponse, DescribeImagesResponse>;

}  // namespace tv::aws::ecr
