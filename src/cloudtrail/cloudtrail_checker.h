#pragma once
// The trail report: lists the CloudTrail trails that the default identity sees, each with the
// ARN of its S3 bucket and the SNS topic that the bucket's event notifications go to.
//
// One DescribeTrails request gives the trails. For each trail that names a bucket, the bucket's
// region comes from GetBucketLocation (through S3Client, in the default region) and the topic from
// GetBucketNotificationConfiguration, sent through a new S3 client for the bucket's region. The
// first failure ends the whole report; nothing is cached between trails.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloudtrail/trail_info.h"
#include "interfaces/aws_types.h"
#include "interfaces/cloudtrail_client.h"
#include "interfaces/s3_client.h"
#include "scanner/scan_result.h"
#include "base/error.h"

namespace tv {

// Builds the S3 client of one bucket's region from the default configuration.
using RegionalS3ClientFactory =
    std::function<std::shared_ptr<tv::S3Client>(const ClientConfig& config, const std::string& region)>;

class CloudTrailChecker {
 public:
  std::shared_ptr<CloudTrailClient> CTClient;
  std::shared_ptr<tv::S3Client> S3Client;  // serves the bucket-location requests
  ClientConfig AWSConfig;                  // the default configuration, for the per-bucket clients
  RegionalS3ClientFactory NewRegionalS3Client;

  // The trails in the service's order; only the account id of the run's Config is used.
  Result<std::vector<TrailInfo>> CheckCloudTrail(const ScanResult& scanResult) const;

 private:
  Result<std::vector<TrailInfo>> extractTrailInfos(const aws::cloudtrail::DescribeTrailsResponse& result,
                                                   const std::string& accountId) const;
  Result<TrailInfo> createTrailInfo(const std::string& accountId, const aws::cloudtrail::Trail& trail) const;
  Result<std::string> getBucketRegion(const std::string& bucketName) const;
  Result<std::string> getSnsTopicArn(const std::string& bucketName, const std::string& bucketRegion) const;
};

CloudTrailChecker NewCloudTrailChecker(std::shared_ptr<CloudTrailClient> ctClient, std::shared_ptr<tv::S3Client> s3Client,
                                       ClientConfig awsConfig, RegionalS3ClientFactory newRegionalS3Client);

// The region that a GetBucketLocation answer names: empty is us-east-1, the legacy "EU" is
// eu-west-1, anything else is taken as it is.
std::string bucketRegionFromLocationConstraint(const std::string& locationConstraint);

}  // namespace tv
