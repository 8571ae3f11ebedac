#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::efs {

// NextToken is the wire's Marker in requests and NextMarker in answers.
struct DescribeFileSystemsRequest {
  std::optional<std::int32_t> MaxItems;
  std::optional<std::string> NextToken;
};

struct FileSystem {
  std::optional<std::string> FileSystemId;
  std::optional<std::int64_t> SizeInBytes;  // SizeInBytes.Value: the metered size
};

struct DescribeFileSystemsResponse {
  std::vector<FileSystem> FileSystems;
  std::optional<std::string> NextToken;
};

}  // namespace tv::aws::efs
