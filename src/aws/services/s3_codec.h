#pragma once
// S3 (restXml): the wire form of GetBucketLocation (GET ?location) and
// GetBucketNotificationConfiguration (GET ?notification). The bucket travels in the request's
// bucket field; the endpoint resolver places it in the path or the host.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/s3.h"
#include "base/error.h"

namespace tv::aws::s3 {

const ServiceInfo& serviceInfo();

OperationRequest encodeListBuckets(const ListBucketsRequest& request);
Result<ListBucketsResponse> decodeListBuckets(const HttpResponse& response);

OperationRequest encodeGetBucketLocation(const GetBucketLocationRequest& request);
// The root element itself holds the value; an empty element (us-east-1) gives "".
Result<GetBucketLocationResponse> decodeGetBucketLocation(const HttpResponse& response);

OperationRequest encodeGetBucketNotificationConfiguration(const GetBucketNotificationConfigurationRequest& request);
// Reads the flattened TopicConfiguration children under any root name (moto answers an empty
// <GetBucketNotificationResponse/>).
Result<GetBucketNotificationConfigurationResponse> decodeGetBucketNotificationConfiguration(
    const HttpResponse& response);

}  // namespace tv::aws::s3
