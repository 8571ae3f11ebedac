#pragma once
// The ARN partition of a region ("aws", "aws-cn", "aws-us-gov", the isolated ones), from the AWS
// layer's partitions data: where the application forms an ARN, it names the partition of the
// region its requests go to. A region that no partition lists or matches, the empty one included,
// is in "aws", as the endpoint rules place it.

#include <string>

#include "aws/endpoints/partition.h"

namespace tv {

inline std::string ArnPartition(const std::string& region) { return std::string(aws::partitionOf(region).name); }

}  // namespace tv
