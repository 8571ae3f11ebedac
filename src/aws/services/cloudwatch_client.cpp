/*
 * Offers the two CloudWatch reads as thin calls over one shared pipeline. Each encodes its
 * request, then names the matching decoder; the two must be kept paired, since a decoder refuses
 * an answer whose root belongs to another operation.
 */
#include "aws/services/cloudwatch_client.h"

#include "aws/services/cloudwatch_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

CloudWatchApiClient::CloudWatchApiClient(ClientConfig config) : pipeline_(cloudwatch::serviceInfo(), std::move(config)) {}

Result<cloudwatch::ListMetricsResponse> CloudWatchApiClient::ListMetrics(const cloudwatch::ListMetricsRequest& request) {
  return invokeOperation(pipeline_, cloudwatch::serviceInfo(), cloudwatch::encodeListMetrics(request), cloudwatch::decodeListMetrics);
}

Result<cloudwatch::GetMetricDataResponse> CloudWatchApiClient::GetMetricData(const cloudwatch::GetMetricDataRequest& request) {
  return invokeOperation(pipeline_, cloudwatch::serviceInfo(), cloudwatch::encodeGetMetricData(request), cloudwatch::decodeGetMetricData);
}

}  // namespace tv::aws
