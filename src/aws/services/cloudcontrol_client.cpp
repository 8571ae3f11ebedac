/*
 * Runs the Cloud Control listing call by handing the codec's encoded request and its decoder to
 * one request pipeline, built from the caller's config and this service's static description.
 */
#include "aws/services/cloudcontrol_client.h"

#include "aws/services/cloudcontrol_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

CloudControlApiClient::CloudControlApiClient(ClientConfig config)
    : pipeline_(cloudcontrol::serviceInfo(), std::move(config)) {}

Result<cloudcontrol::ListResourcesResponse> CloudControlApiClient::ListResources(
    const cloudcontrol::ListResourcesRequest& request) {
  return invokeOperation(pipeline_, cloudcontrol::serviceInfo(), cloudcontrol::encodeListResources(request),
                         cloudcontrol::decodeListResources);
}

}  // namespace tv::aws
