/*
 * Finds the partition a region belongs to, which supplies the DNS suffixes and the FIPS and
 * dual-stack support used to build hosts. A lookup first searches the exact region lists, then
 * tries the patterns, and finally falls back to aws. Both tables are built on first use and kept
 * until the program ends, so returned references stay valid.
 */
#include "aws/endpoints/partition.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <vector>

namespace tv::aws {

namespace {

// The string views in regions point at literals, so they need no owner.
struct PartitionData {
  Partition partition;
  const char* pattern;
  std::vector<std::string_view> regions;
};

// From botocore's partitions.json (version 1.1), in its order.
const std::array<PartitionData, 8>& partitions() {
  // The aws entry must stay first, because partitionOf returns the front entry when nothing
  // matches. The lists also hold names such as aws-global that the patterns would miss.
  static const std::array<PartitionData, 8> data = {{
      {{"aws", "amazonaws.com", "api.aws", "us-east-1", true, true},
       R"(^(us|eu|ap|sa|ca|me|af|il|mx)\-\w+\-\d+$)",
       {"af-south-1",     "ap-east-1",      "ap-east-2",      "ap-northeast-1", "ap-northeast-2",
        "ap-northeast-3", "ap-south-1",     "ap-south-2",     "ap-southeast-1", "ap-southeast-2",
        "ap-southeast-3", "ap-southeast-4", "ap-southeast-5", "ap-southeast-6", "ap-southeast-7",
        "aws-global",     "ca-central-1",   "ca-west-1",      "eu-central-1",   "eu-central-2",
        "eu-north-1",     "eu-south-1",     "eu-south-2",     "eu-west-1",      "eu-west-2",
        "eu-west-3",      "il-central-1",   "me-central-1",   "me-south-1",     "mx-central-1",
        "sa-east-1",      "us-east-1",      "us-east-2",      "us-west-1",      "us-west-2"}},
      {{"aws-cn", "amazonaws.com.cn", "api.amazonwebservices.com.cn", "cn-northwest-1", true, true},
       R"(^cn\-\w+\-\d+$)",
       {"aws-cn-global", "cn-north-1", "cn-northwest-1"}},
      {{"aws-eusc", "amazonaws.eu", "api.amazonwebservices.eu", "eusc-de-east-1", true, true},
       R"(^eusc\-(de)\-\w+\-\d+$)",
       {"eusc-de-east-1"}},
      {{"aws-iso", "c2s.ic.gov", "api.aws.ic.gov", "us-iso-east-1", true, true},
       R"(^us\-iso\-\w+\-\d+$)",
       {"aws-iso-global", "us-iso-east-1", "us-iso-west-1"}},
      {{"aws-iso-b", "sc2s.sgov.gov", "api.aws.scloud", "us-isob-east-1", true, true},
       R"(^us\-isob\-\w+\-\d+$)",
       {"aws-iso-b-global", "us-isob-east-1", "us-isob-west-1"}},
      {{"aws-iso-e", "cloud.adc-e.uk", "api.cloud-aws.adc-e.uk", "eu-isoe-west-1", true, true},
       R"(^eu\-isoe\-\w+\-\d+$)",
       {"aws-iso-e-global", "eu-isoe-west-1"}},
      {{"aws-iso-f", "csp.hci.ic.gov", "api.aws.hci.ic.gov", "us-isof-south-1", true, true},
       R"(^us\-isof\-\w+\-\d+$)",
       {"aws-iso-f-global", "us-isof-east-1", "us-isof-south-1"}},
      {{"aws-us-gov", "amazonaws.com", "api.aws", "us-gov-west-1", true, true},
       R"(^us\-gov\-\w+\-\d+$)",
       {"aws-us-gov-global", "us-gov-east-1", "us-gov-west-1"}},
  }};
  return data;
}

const std::array<std::regex, 8>& patterns() {
  // Entry i is compiled from partitions()[i], and partitionOf relies on the shared index.
  // Compiling once avoids repeating that cost on each lookup.
  static const std::array<std::regex, 8> compiled = [] {
    std::array<std::regex, 8> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::regex(partitions()[i].pattern);
    return out;
  }();
  return compiled;
}

}  // namespace

const Partition& partitionOf(std::string_view region) {
  const auto& all = partitions();
  for (const auto& entry : all) {
    if (std::ranges::find(entry.regions, region) != entry.regions.end()) return entry.partition;
  }
  // std::regex_match has no overload for a string_view, hence the copy, made only when the lists
  // have no match.
  const std::string text(region);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (std::regex_match(text, patterns()[i])) return all[i].partition;
  }
  return all.front().partition;
}

// A region becomes one label of a host name, and DNS limits a label to 63 characters with no
// hyphen at either end. Upper-case letters pass.
bool isValidRegionName(std::string_view region) {
  if (region.empty() || region.size() > 63 || region.front() == '-' || region.back() == '-') return false;
  // Taking unsigned char matters: std::isalnum is undefined for negative values, which a plain
  // char may hold.
  return std::ranges::all_of(region, [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

}  // namespace tv::aws
