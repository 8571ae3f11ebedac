#include "utils/resource_categories.h"

#include <map>

namespace tv {

std::int64_t ResourceTotals::*totalForResourceType(std::string_view resourceType) {
  static const std::map<std::string_view, std::int64_t ResourceTotals::*, std::less<>> kFields = {
      {"AWS::S3::Bucket", &ResourceTotals::Buckets},
      {"AWS::EKS::Cluster", &ResourceTotals::ContainerHosts},
      {"AWS::ECR::Repository", &ResourceTotals::ContainerRegistryImages},
      {"AWS::ECR::PublicRepository", &ResourceTotals::ContainerRegistryImages},
      {"AWS::RDS::DBInstance", &ResourceTotals::Databases},
      {"AWS::DynamoDB::Table", &ResourceTotals::Databases},
      {"AWS::EC2::Volume", &ResourceTotals::NonOsDisks},
      {"AWS::EFS::FileSystem", &ResourceTotals::NonOsDisks},
      {"AWS::ECS::Cluster", &ResourceTotals::ServerlessContainers},
      {"AWS::Lambda::Function", &ResourceTotals::ServerlessFunctions},
      {"AWS::EC2::Instance", &ResourceTotals::VirtualMachines},
  };
  auto found = kFields.find(resourceType);
  return found == kFields.end() ? nullptr : found->second;
}

}  // namespace tv
