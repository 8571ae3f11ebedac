#pragma once
// The eight resource categories of the totals: their labels in the order the tables list them, the
// ResourceTotals field each one adds to, and the resource types (counter classes) that feed each,
// with what a count of each type is and where the scan makes it.

#include <array>
#include <cstdint>
#include <string_view>

#include "interfaces/resource_totals.h"

namespace tv {

struct ResourceCategory {
  std::string_view label;
  std::int64_t ResourceTotals::*total;
};

// In the order of the totals table.
inline constexpr std::array<ResourceCategory, 8> kResourceCategories{{
    {"Storage Buckets", &ResourceTotals::Buckets},
    {"Container Hosts", &ResourceTotals::ContainerHosts},
    {"Databases", &ResourceTotals::Databases},
    {"Non-OS Disks", &ResourceTotals::NonOsDisks},
    {"Serverless Containers", &ResourceTotals::ServerlessContainers},
    {"Serverless Functions", &ResourceTotals::ServerlessFunctions},
    {"Virtual Machines", &ResourceTotals::VirtualMachines},
    {"Container Registry Images", &ResourceTotals::ContainerRegistryImages},
}};

// The one region whose scan counts the account-wide types, for the whole account.
inline constexpr std::string_view kAccountWideRegion = "us-east-1";

struct ResourceType {
  std::string_view name;     // the counter class, as the run log writes it
  std::string_view counted;  // what one of its count is, for a reader: "ECS running containers"
  std::int64_t ResourceTotals::*total;
  bool accountWide;  // counted in the scan of kAccountWideRegion only
};

inline constexpr std::array<ResourceType, 11> kResourceTypes{{
    {"AWS::S3::Bucket", "S3 buckets", &ResourceTotals::Buckets, true},
    {"AWS::EKS::Cluster", "EKS hosts", &ResourceTotals::ContainerHosts, false},
    {"AWS::ECR::Repository", "ECR images", &ResourceTotals::ContainerRegistryImages, false},
    {"AWS::ECR::PublicRepository", "ECR Public images", &ResourceTotals::ContainerRegistryImages, true},
    {"AWS::RDS::DBInstance", "RDS database instances", &ResourceTotals::Databases, false},
    {"AWS::DynamoDB::Table", "DynamoDB tables", &ResourceTotals::Databases, false},
    {"AWS::EC2::Volume", "EBS volumes", &ResourceTotals::NonOsDisks, false},
    {"AWS::EFS::FileSystem", "EFS file systems", &ResourceTotals::NonOsDisks, false},
    {"AWS::ECS::Cluster", "ECS running containers", &ResourceTotals::ServerlessContainers, false},
    {"AWS::Lambda::Function", "Lambda functions", &ResourceTotals::ServerlessFunctions, false},
    {"AWS::EC2::Instance", "EC2 instances", &ResourceTotals::VirtualMachines, false},
}};

// The type of that name, or nullptr for a name that feeds no category.
const ResourceType* findResourceType(std::string_view name);

// The total that the counts of `resourceType` add to, or nullptr for a type that feeds none.
std::int64_t ResourceTotals::*totalForResourceType(std::string_view resourceType);

// Whether every type that feeds `category` is account-wide (Storage Buckets: S3 alone).
bool categoryAccountWide(const ResourceCategory& category);

}  // namespace tv
