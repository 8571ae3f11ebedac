/*
 * Turns a resource listing request into an awsJson1_0 call and the JSON answer back into a typed
 * page; a field that fails to decode ends the decoding with its error.
 */
#include "aws/services/cloudcontrol_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::cloudcontrol {

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"CloudControl", "cloudcontrolapi", "cloudcontrolapi", Protocol::AwsJson1_0};
  return info;
}

OperationRequest encodeListResources(const ListResourcesRequest& request) {
  JsonInput input = emptyJsonInput();
  input["TypeName"] = request.TypeName;
  // The key is left out altogether when there is no token, so a first page is asked for without
  // it.
  if (request.NextToken) input["NextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_0, "CloudApiService", "ListResources", input);
}

Result<ListResourcesResponse> decodeListResources(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListResourcesResponse out;
  TV_TRY_ASSIGN(
      out.ResourceDescriptions,
      json::objectList(body, "ResourceDescriptions", [](const json::Json& element) -> Result<ResourceDescription> {
        ResourceDescription description;
        TV_TRY_ASSIGN(description.Identifier, json::optionalString(element, "Identifier"));
        return description;
      }));
  // Read from the top level of the body, beside the list, because it belongs to the page.
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "NextToken"));
  return out;
}

}  // namespace tv::aws::cloudcontrol
