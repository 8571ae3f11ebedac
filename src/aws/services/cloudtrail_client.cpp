/*
 * Sends the trail description call through one pipeline; the encoder runs first, and the decoder
 * is passed along as a function to be applied to the answer.
 */
#include "aws/services/cloudtrail_client.h"

#include "aws/services/cloudtrail_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

CloudTrailApiClient::CloudTrailApiClient(ClientConfig config)
    : pipeline_(cloudtrail::serviceInfo(), std::move(config)) {}

Result<cloudtrail::DescribeTrailsResponse> CloudTrailApiClient::DescribeTrails(
    const cloudtrail::DescribeTrailsRequest& request) {
  return invokeOperation(pipeline_, cloudtrail::serviceInfo(), cloudtrail::encodeDescribeTrails(request),
                         cloudtrail::decodeDescribeTrails);
}

}  // namespace tv::aws
