#pragma once
// The AWS partitions (aws, aws-cn, aws-us-gov and the isolated ones) and which one a region
// belongs to: a region listed by a partition belongs to it, otherwise the first partition whose
// region pattern matches, otherwise aws.

#include <string>
#include <string_view>

namespace tv::aws {

struct Partition {
  std::string_view name;              // "aws", "aws-cn", "aws-us-gov"
  std::string_view dns_suffix;        // "amazonaws.com"
  std::string_view dualstack_suffix;  // "api.aws"
  std::string_view global_region;     // the implicit global region: "us-east-1"
  bool supports_fips = true;
  bool supports_dualstack = true;
};

const Partition& partitionOf(std::string_view region);

// True when `region` can be used as a host label: letters, digits and inner hyphens.
bool isValidRegionName(std::string_view region);

}  // namespace tv::aws
