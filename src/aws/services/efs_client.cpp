/*
 * Offers the file system listing as one typed call: the request is encoded, passed through the
 * client's pipeline and decoded by the matching function.
 */
#include "aws/services/efs_client.h"

#include "aws/services/efs_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

EfsApiClient::EfsApiClient(ClientConfig config) : pipeline_(efs::serviceInfo(), std::move(config)) {}

Result<efs::DescribeFileSystemsResponse> EfsApiClient::DescribeFileSystems(const efs::DescribeFileSystemsRequest& request) {
  return invokeOperation(pipeline_, efs::serviceInfo(), efs::encodeDescribeFileSystems(request), efs::decodeDescribeFileSystems);
}

}  // namespace tv::aws
