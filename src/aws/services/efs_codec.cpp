/*
 * Describes file systems through a GET whose inputs travel in the query, and decodes the JSON body
 * of the answer. Each call covers one page.
 */
#include "aws/services/efs_codec.h"

#include "aws/protocol/json_reader.h"

namespace tv::aws::efs {

namespace {

Result<FileSystem> decodeFileSystem(const json::Json& element) {
  FileSystem fileSystem;
  TV_TRY_ASSIGN(fileSystem.FileSystemId, json::optionalString(element, "FileSystemId"));
  // The size arrives as an object with the number in its "Value" member. Without the object or the
  // number SizeInBytes stays unset, which keeps an unknown size apart from 0.
  TV_TRY_ASSIGN(const json::Json* size, json::optionalObject(element, "SizeInBytes"));
  if (size != nullptr) {
    TV_TRY_ASSIGN(fileSystem.SizeInBytes, json::optionalInt64(*size, "Value"));
  }
  return fileSystem;
}

}  // namespace

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"EFS", "elasticfilesystem", "elasticfilesystem", Protocol::RestJson1};
  return info;
}

OperationRequest encodeDescribeFileSystems(const DescribeFileSystemsRequest& request) {
  OperationRequest out;
  out.name = "DescribeFileSystems";
  out.method = "GET";
  out.path = "/2015-02-01/file-systems";
  // Query values are text, so a page size of 100 is added as "100"; an unset size adds no
  // parameter.
  if (request.MaxItems) out.query.emplace_back("MaxItems", std::to_string(*request.MaxItems));
  if (request.NextToken) out.query.emplace_back("Marker", *request.NextToken);
  return out;
}

Result<DescribeFileSystemsResponse> decodeDescribeFileSystems(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeFileSystemsResponse out;
  TV_TRY_ASSIGN(out.FileSystems, json::objectList(body, "FileSystems", decodeFileSystem));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextMarker"));
  return out;
}

}  // namespace tv::aws::efs
