/*
 * Offers the EKS cluster listing as one typed call, which encodes the request and passes it with
 * its decoder through the client's pipeline.
 */
#include "aws/services/eks_client.h"

#include "aws/services/eks_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

EksApiClient::EksApiClient(ClientConfig config) : pipeline_(eks::serviceInfo(), std::move(config)) {}

Result<eks::ListClustersResponse> EksApiClient::ListClusters(const eks::ListClustersRequest& request) {
  return invokeOperation(pipeline_, eks::serviceInfo(), eks::encodeListClusters(request), eks::decodeListClusters);
}

}  // namespace tv::aws
