"""A run log as an organization scan writes it, made up: `accounts` accounts in the first `regions`
of 17 regions, one record per account, region and resource type (S3 and public ECR in us-east-1
only), accounts of uneven sizes, and a few failures: an excluded account, a pair without
credentials and some failed counts. Usable as a module or from the command line:

    python3 tests/e2e/synthetic_run_log.py ACCOUNTS REGIONS > aws-tallyvane.csv
"""

from __future__ import annotations

import random
import sys

REGIONS = [
    "us-east-1", "us-east-2", "us-west-1", "us-west-2", "ca-central-1", "eu-west-1", "eu-west-2", "eu-west-3",
    "eu-central-1", "eu-north-1", "ap-south-1", "ap-northeast-1", "ap-northeast-2", "ap-northeast-3",
    "ap-southeast-1", "ap-southeast-2", "sa-east-1",
]
CLASSES = [
    "AWS::DynamoDB::Table", "AWS::EC2::Instance", "AWS::EC2::Volume", "AWS::ECR::PublicRepository",
    "AWS::ECR::Repository", "AWS::ECS::Cluster", "AWS::EFS::FileSystem", "AWS::EKS::Cluster",
    "AWS::Lambda::Function", "AWS::RDS::DBInstance", "AWS::S3::Bucket",
]
US_EAST_ONLY = {"AWS::S3::Bucket", "AWS::ECR::PublicRepository"}


def account_id(index: int) -> str:
    return f"{100000000000 + 7919 * index:012d}"


def synthetic_run_log(accounts: int, regions: int = 17, random_state: int = 7) -> bytes:
    rng = random.Random(random_state)
    out = [f"Skipping excluded account: {account_id(accounts)}\n"]
    for index in range(accounts):
        account = account_id(index)
        size = rng.choice([0, 1, 2, 5, 40, 300, 1200])
        for region in REGIONS[:regions]:
            if index % 97 == 5 and region == REGIONS[1]:
                out.append(f'"Failed to get credentials for account {account} in region {region}: failed to assume '
                           f'role: operation error STS: AssumeRole, api error AccessDenied: not authorized"\n')
                continue
            failed = index % 61 == 3 and region == REGIONS[0]
            if failed:
                out.append(f'"Failed to count AWS::ECS::Cluster in account {account}, region {region}: api error '
                           f'AccessDeniedException: not authorized"\n')
            for counter_class in CLASSES:
                if counter_class in US_EAST_ONLY and region != "us-east-1":
                    continue
                count = 0 if failed and counter_class == "AWS::ECS::Cluster" else rng.randrange(size + 1)
                out.append(f"{account},{region},{counter_class},{count}\n")
    return "".join(out).encode()


if __name__ == "__main__":
    sys.stdout.buffer.write(synthetic_run_log(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 17))
