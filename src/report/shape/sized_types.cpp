/*
 * Decides by one fixed list whether a resource type has a size; a category has one as soon as a
 * listed type feeds it.
 */
#include "report/shape/sized_types.h"

#include <algorithm>
#include <array>

namespace tv::report {
namespace {

constexpr std::array<std::string_view, 7> kSizedTypes{
    "AWS::S3::Bucket",      "AWS::EC2::Volume",     "AWS::EFS::FileSystem",      "AWS::RDS::DBInstance",
    "AWS::DynamoDB::Table", "AWS::ECR::Repository", "AWS::ECR::PublicRepository",
};

}  // namespace

bool hasSize(std::string_view resourceType) { return std::ranges::find(kSizedTypes, resourceType) != kSizedTypes.end(); }

bool categoryHasSize(const ResourceCategory& category) {
  // Types are tied to their category by comparing the total member.
  return std::ranges::any_of(kResourceTypes, [&](const ResourceType& type) {
    return type.total == category.total && hasSize(type.name);
  });
}

}  // namespace tv::report
