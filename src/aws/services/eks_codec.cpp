/*
 * Lists EKS clusters through a GET without a body and decodes the names and the next token from
 * the JSON answer.
 */
#include "aws/services/eks_codec.h"

#include "aws/protocol/json_reader.h"

namespace tv::aws::eks {

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"EKS", "eks", "eks", Protocol::RestJson1};
  return info;
}

OperationRequest encodeListClusters(const ListClustersRequest& request) {
  OperationRequest out;
  out.name = "ListClusters";
  out.method = "GET";
  out.path = "/clusters";
  // The token is added as it is, unescaped. The first page has none and leaves the query empty.
  if (request.NextToken) out.query.emplace_back("nextToken", *request.NextToken);
  return out;
}

Result<ListClustersResponse> decodeListClusters(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListClustersResponse out;
  TV_TRY_ASSIGN(out.Clusters, json::stringList(body, "clusters"));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

}  // namespace tv::aws::eks
