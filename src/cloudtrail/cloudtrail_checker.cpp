/*
 * Turns the trails of one DescribeTrails answer into TrailInfo values. CheckCloudTrail sends the
 * request and passes the answer to extractTrailInfos, which has createTrailInfo build one entry
 * per trail. For a trail with a bucket, getBucketRegion has to run before getSnsTopicArn, because
 * the region it finds decides which client reads the notifications. Errors gain a prefix at each
 * level on their way up, so the final text runs from the account to the bucket to the cause. The
 * methods are const and leave nothing behind in the checker.
 */
#include "cloudtrail/cloudtrail_checker.h"

#include <utility>

#include "interfaces/arn_partition.h"

namespace tv {

CloudTrailChecker NewCloudTrailChecker(std::shared_ptr<CloudTrailClient> ctClient, std::shared_ptr<tv::S3Client> s3Client,
                                       ClientConfig awsConfig, RegionalS3ClientFactory newRegionalS3Client) {
  return CloudTrailChecker{
      .CTClient = std::move(ctClient),
      .S3Client = std::move(s3Client),
      .AWSConfig = std::move(awsConfig),
      .NewRegionalS3Client = std::move(newRegionalS3Client),
  };
}

std::string bucketRegionFromLocationConstraint(const std::string& locationConstraint) {
  if (locationConstraint.empty()) return "us-east-1";
  // S3 still answers "EU" for buckets created with that legacy constraint; it is eu-west-1.
  if (locationConstraint == "EU") return "eu-west-1";
  // The comparisons above are exact and case-sensitive, so "eu" comes back as "eu" and not as
  // eu-west-1.
  return locationConstraint;
}

Result<std::vector<TrailInfo>> CloudTrailChecker::CheckCloudTrail(const ScanResult& scanResult) const {
  const std::string& accountId = scanResult.UserConfig.AccountId;
  auto trails = CTClient->DescribeTrails(aws::cloudtrail::DescribeTrailsRequest{});
  if (!trails) {
    return std::unexpected(Error::wrap(std::move(trails).error(), "error checking CloudTrail for account {}", accountId));
  }
  return extractTrailInfos(*trails, accountId);
}

Result<std::vector<TrailInfo>> CloudTrailChecker::extractTrailInfos(const aws::cloudtrail::DescribeTrailsResponse& result,
                                                                    const std::string& accountId) const {
  std::vector<TrailInfo> infos;
  infos.reserve(result.TrailList.size());
  for (const auto& trail : result.TrailList) {
    auto info = createTrailInfo(accountId, trail);
    if (!info) {
      // The early return also discards the entries already collected in infos: callers get a
      // complete list or an error, not a partial list.
      return std::unexpected(Error::wrap(std::move(info).error(), "error creating trail info for account {}", accountId));
    }
    infos.push_back(std::move(*info));
  }
  return infos;
}

Result<TrailInfo> CloudTrailChecker::createTrailInfo(const std::string& accountId,
                                                     const aws::cloudtrail::Trail& trail) const {
  TrailInfo info{
      .AccountID = accountId,
      .TrailArn = trail.TrailARN.value_or(""),
      .IsOrganizationTrail = trail.IsOrganizationTrail.value_or(false),
      .S3BucketArn = {},
      .SNSTopicArn = {},
  };
  // A trail without a bucket is a valid result, not an error: both ARNs stay empty and no S3
  // request is sent.
  if (!trail.S3BucketName) return info;

  const std::string& bucketName = *trail.S3BucketName;
  // The partition follows the default region, not the bucket's. With cn-north-1 and bucket "logs"
  // this gives "arn:aws-cn:s3:::logs"; the region and account fields of a bucket ARN stay empty.
  info.S3BucketArn = "arn:" + ArnPartition(AWSConfig.region) + ":s3:::" + bucketName;
  auto region = getBucketRegion(bucketName);
  if (!region) {
    return std::unexpected(Error::wrap(std::move(region).error(), "failed to get bucket region for bucket {}", bucketName));
  }
  auto topicArn = getSnsTopicArn(bucketName, *region);
  if (!topicArn) {
    return std::unexpected(Error::wrap(std::move(topicArn).error(), "failed to get SNS topic ARN for bucket {}", bucketName));
  }
  info.SNSTopicArn = std::move(*topicArn);
  return info;
}

Result<std::string> CloudTrailChecker::getBucketRegion(const std::string& bucketName) const {
  auto location = S3Client->GetBucketLocation(aws::s3::GetBucketLocationRequest{.Bucket = bucketName});
  if (!location) {
    return std::unexpected(
        Error::wrap(std::move(location).error(), "failed to get bucket location for bucket {}", bucketName));
  }
  return bucketRegionFromLocationConstraint(location->LocationConstraint);
}

Result<std::string> CloudTrailChecker::getSnsTopicArn(const std::string& bucketName, const std::string& bucketRegion) const {
  auto regionalClient = NewRegionalS3Client(AWSConfig, bucketRegion);
  auto notifications = regionalClient->GetBucketNotificationConfiguration(
      aws::s3::GetBucketNotificationConfigurationRequest{.Bucket = bucketName});
  if (!notifications) {
    return std::unexpected(Error::wrap(std::move(notifications).error(),
                                       "failed to get bucket notification configuration for bucket {}", bucketName));
  }
  for (const auto& topic : notifications->TopicConfigurations) {
    // Entries without an ARN are skipped, so {none, "arn:sns:first", "arn:sns:second"} yields
    // "arn:sns:first".
    if (topic.TopicArn) return *topic.TopicArn;
  }
  // Having no topic counts as success; the empty string leaves SNSTopicArn empty and the trail
  // stays in the report.
  return std::string{};
}

}  // namespace tv
