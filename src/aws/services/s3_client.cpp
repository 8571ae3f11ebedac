/*
 * Runs S3 operations through one pipeline built for the S3 service description. Each method pairs
 * an encoder with the decoder for the same operation and leaves sending and error wrapping to
 * invokeOperation. ListBuckets decodes a single page, so a caller continues by passing the
 * returned NextToken in another request.
 */
#include "aws/services/s3_client.h"

#include "aws/services/s3_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

S3ApiClient::S3ApiClient(ClientConfig config) : pipeline_(s3::serviceInfo(), std::move(config)) {}

Result<s3::ListBucketsResponse> S3ApiClient::ListBuckets(const s3::ListBucketsRequest& request) {
  return invokeOperation(pipeline_, s3::serviceInfo(), s3::encodeListBuckets(request),
                         s3::decodeListBuckets);
}

Result<s3::GetBucketLocationResponse> S3ApiClient::GetBucketLocation(const s3::GetBucketLocationRequest& request) {
  return invokeOperation(pipeline_, s3::serviceInfo(), s3::encodeGetBucketLocation(request),
                         s3::decodeGetBucketLocation);
}

Result<s3::GetBucketNotificationConfigurationResponse> S3ApiClient::GetBucketNotificationConfiguration(
    const s3::GetBucketNotificationConfigurationRequest& request) {
  return invokeOperation(pipeline_, s3::serviceInfo(), s3::encodeGetBucketNotificationConfiguration(request),
                         s3::decodeGetBucketNotificationConfiguration);
}

}  // namespace tv::aws
