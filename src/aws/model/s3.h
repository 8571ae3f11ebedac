#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::s3 {

// ListBuckets with MaxBuckets set, so that each bucket's region comes with it.
struct ListBucketsRequest {
  std::optional<std::int32_t> MaxBuckets;  // 1 to 10000
  std::optional<std::string> NextToken;    // the wire's continuation-token
};

struct Bucket {
  std::optional<std::string> Name;
  std::optional<std::string> BucketRegion;
};

struct ListBucketsResponse {
  std::vector<Bucket> Buckets;
  std::optional<std::string> NextToken;  // the wire's ContinuationToken
};

struct GetBucketLocationRequest {
  std::string Bucket;
};

struct GetBucketLocationResponse {
  std::string LocationConstraint;  // empty for us-east-1, as S3 answers
};

struct GetBucketNotificationConfigurationRequest {
  std::string Bucket;
};

struct TopicConfiguration {
  std::optional<std::string> TopicArn;
};

struct GetBucketNotificationConfigurationResponse {
  std::vector<TopicConfiguration> TopicConfigurations;
};

}  // namespace tv::aws::s3
