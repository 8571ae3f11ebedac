/*
 * Declares the S3 client, whose methods share one pipeline set up from the config. Requests name
 * their bucket themselves where they need one, so a single client serves many buckets.
 */
#pragma once
// The S3 client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/s3.h"
#include "base/error.h"

namespace tv::aws {

class S3ApiClient {
 public:
  explicit S3ApiClient(ClientConfig config);

  Result<s3::ListBucketsResponse> ListBuckets(const s3::ListBucketsRequest& request);
  Result<s3::GetBucketLocationResponse> GetBucketLocation(const s3::GetBucketLocationRequest& request);
  Result<s3::GetBucketNotificationConfigurationResponse> GetBucketNotificationConfiguration(
      const s3::GetBucketNotificationConfigurationRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
