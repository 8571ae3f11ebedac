#pragma once
// TrailInfo: one line of the trail report, built from one CloudTrail trail.

#include <string>

namespace tv {

struct TrailInfo {
  std::string AccountID;             // the command-line account id; empty in organization mode; not printed
  std::string TrailArn;              // empty when the service gave none
  bool IsOrganizationTrail = false;  // not printed
  std::string S3BucketArn;           // "arn:<partition>:s3:::<bucket>"; empty when the trail names no bucket
  std::string SNSTopicArn;           // the first topic the bucket notifies; empty when none

  bool operator==(const TrailInfo&) const = default;
};

}  // namespace tv
