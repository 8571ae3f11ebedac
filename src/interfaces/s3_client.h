/*
 * Declares S3's bucket list and two per-bucket reads, answered with a response or an error.
 */
#pragma once
#include "aws/model/s3.h"
#include "base/error.h"

namespace tv {

class S3Client {
 public:
  virtual ~S3Client() = default;
  virtual Result<aws::s3::ListBucketsResponse> ListBuckets(const aws::s3::ListBucketsRequest& request) = 0;
  // For a bucket in us-east-1, S3 answers with a null location constraint.
  virtual Result<aws::s3::GetBucketLocationResponse> GetBucketLocation(const aws::s3::GetBucketLocationRequest& request) = 0;
  virtual Result<aws::s3::GetBucketNotificationConfigurationResponse> GetBucketNotificationConfiguration(
      const aws::s3::GetBucketNotificationConfigurationRequest& request) = 0;
};

}  // namespace tv
