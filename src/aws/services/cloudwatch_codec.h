#pragma once
// CloudWatch (awsQuery, as every CloudWatch endpoint still accepts): the wire form of ListMetrics
// and GetMetricData. Lists are flattened as "<Member>.member.<n>", nested ones too
// (MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.1.Name); times go out in ISO 8601.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/cloudwatch.h"
#include "base/error.h"

namespace tv::aws::cloudwatch {

const ServiceInfo& serviceInfo();

OperationRequest encodeListMetrics(const ListMetricsRequest& request);
Result<ListMetricsResponse> decodeListMetrics(const HttpResponse& response);

OperationRequest encodeGetMetricData(const GetMetricDataRequest& request);
Result<GetMetricDataResponse> decodeGetMetricData(const HttpResponse& response);

}  // namespace tv::aws::cloudwatch
