/*
 * Builds the fixed, empty-bodied trail request for awsJson1_1 and reads the answer's trail list
 * into typed records, stopping with an error at a body or field that will not decode.
 */
#include "aws/services/cloudtrail_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::cloudtrail {

const ServiceInfo& serviceInfo() {
  static const ServiceInfo info{"CloudTrail", "cloudtrail", "cloudtrail", Protocol::AwsJson1_1};
  return info;
}

OperationRequest encodeDescribeTrails(const DescribeTrailsRequest&) {
  return makeJsonRequest(Protocol::AwsJson1_1, "com.amazonaws.cloudtrail.v20131101.CloudTrail_20131101",
                         "DescribeTrails", emptyJsonInput());
}

Result<DescribeTrailsResponse> decodeDescribeTrails(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeTrailsResponse out;
  // The list key starts in lower case while the keys inside each element start with a capital.
  // JSON keys are matched by case, so both spellings must stay as they are.
  TV_TRY_ASSIGN(out.TrailList, json::objectList(body, "trailList", [](const json::Json& element) -> Result<Trail> {
                  Trail trail;
                  TV_TRY_ASSIGN(trail.TrailARN, json::optionalString(element, "TrailARN"));
                  TV_TRY_ASSIGN(trail.IsOrganizationTrail, json::optionalBool(element, "IsOrganizationTrail"));
                  TV_TRY_ASSIGN(trail.S3BucketName, json::optionalString(element, "S3BucketName"));
                  return trail;
                }));
  return out;
}

}  // namespace tv::aws::cloudtrail
