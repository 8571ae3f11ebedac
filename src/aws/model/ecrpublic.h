/*
 * Records for paging through ECR Public repositories and the images in them. Several share their
 * names with the private ECR records but are distinct types in their own namespace, so the two
 * cannot be mixed up.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::ecrpublic {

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

struct DescribeImagesRequest {
  std::string RepositoryName;
  std::optional<std::string> NextToken;
};

struct ImageDetail {
  std::optional<std::string> ImageDigest;
  std::optional<std::int64_t> ImageSizeInBytes;
};

struct DescribeImagesResponse {
  std::vector<ImageDetail> ImageDetails;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::ecrpublic
