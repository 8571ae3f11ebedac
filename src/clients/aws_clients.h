#pragma once
// Builds the real service clients from a copy of a ClientConfig. Building never fails; a client
// built from the empty configuration fails on its first request.

#include <memory>
#include <string>

#include "interfaces/aws_types.h"
#include "interfaces/cloudcontrol_client.h"
#include "interfaces/cloudtrail_client.h"
#include "interfaces/cloudwatch_client.h"
#include "interfaces/dynamodb_client.h"
#include "interfaces/efs_client.h"
#include "interfaces/rds_client.h"
#include "interfaces/ec2_client.h"
#include "interfaces/ecr_client.h"
#include "interfaces/ecrpublic_client.h"
#include "interfaces/ecs_client.h"
#include "interfaces/eks_client.h"
#include "interfaces/organizations_client.h"
#include "interfaces/s3_client.h"
#include "interfaces/sts_client.h"

namespace tv {

std::shared_ptr<STSClient> NewSTSClient(const ClientConfig& config);
std::shared_ptr<OrganizationsClient> NewOrganizationsClient(const ClientConfig& config);
std::shared_ptr<CloudControlClient> NewCloudControlClient(const ClientConfig& config);
std::shared_ptr<EC2Client> NewEC2Client(const ClientConfig& config);
std::shared_ptr<ECRClient> NewECRClient(const ClientConfig& config);
std::shared_ptr<ECRPublicClient> NewECRPublicClient(const ClientConfig& config);
std::shared_ptr<ECSClient> NewECSClient(const ClientConfig& config);
std::shared_ptr<EKSClient> NewEKSClient(const ClientConfig& config);
std::shared_ptr<CloudTrailClient> NewCloudTrailClient(const ClientConfig& config);
std::shared_ptr<S3Client> NewS3Client(const ClientConfig& config);
// The one client built with an option of its own: everything as in `config` but the region.
std::shared_ptr<S3Client> NewS3Client(const ClientConfig& config, const std::string& region);

// The clients of the capacity gauges (-CAPACITY). CloudWatch is asked in the region its metrics are
// in, which for S3 is each bucket's own.
std::shared_ptr<CloudWatchClient> NewCloudWatchClient(const ClientConfig& config, const std::string& region);
std::shared_ptr<RDSClient> NewRDSClient(const ClientConfig& config);
std::shared_ptr<EFSClient> NewEFSClient(const ClientConfig& config);
std::shared_ptr<DynamoDBClient> NewDynamoDBClient(const ClientConfig& config);

}  // namespace tv
