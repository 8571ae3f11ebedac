#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::s3 {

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
