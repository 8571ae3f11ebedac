#pragma once
#include <optional>
#include <string>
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

struct ImageIdentifier {
  std::optional<std::string> ImageDigest;
  std::optional<std::string> ImageTag;
};

struct ListImagesResponse {
  std::vector<ImageIdentifier> ImageIds;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::ecr
