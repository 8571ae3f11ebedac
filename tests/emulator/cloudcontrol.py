"""Cloud Control ListResources, answered from moto's own state of one account and region.

Each supported type reads the moto backend that owns the resource. S3 buckets are global to an
account, so their listing is the same in every region, as Cloud Control's S3 handler lists all
of the account's buckets. EC2 instances in the terminated state are no longer listed; the root
volume that moto gives every instance is an ordinary volume in moto's state, so it is listed
with the other volumes, as on AWS.
"""

from __future__ import annotations

import json

import paging
from wire import Request, Response, error_response, json_response

# The IAM actions that Cloud Control's list handler of each type needs besides
# cloudformation:ListResources: the type's registry schema, handlers.list.permissions. The handler
# runs with the caller's credentials, so a listing without any one of them is refused.
HANDLER_PERMISSIONS = {
    "AWS::S3::Bucket": ["s3:ListAllMyBuckets"],
    "AWS::EC2::Instance": ["ec2:DescribeInstances"],
    "AWS::DynamoDB::Table": ["dynamodb:ListTables", "cloudwatch:PutMetricData"],
    "AWS::EC2::Volume": ["ec2:DescribeVolumes", "ec2:DescribeTags", "ec2:DescribeVolumeAttribute"],
    "AWS::EFS::FileSystem": [
        "elasticfilesystem:DescribeFileSystems",
        "elasticfilesystem:DescribeBackupPolicy",
        "elasticfilesystem:DescribeFileSystemPolicy",
        "elasticfilesystem:DescribeLifecycleConfiguration",
        "elasticfilesystem:DescribeReplicationConfigurations",
    ],
    "AWS::Lambda::Function": ["lambda:ListFunctions"],
    "AWS::RDS::DBInstance": ["rds:DescribeDBInstances"],
}


def _buckets(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.s3.models import s3_backends

    backend = s3_backends[account_id]["aws"]
    return [(name, {"BucketName": name}) for name in list(backend.buckets)]


def _instances(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.ec2.models import ec2_backends

    backend = ec2_backends[account_id][region]
    found = []
    for reservation in list(backend.reservations.values()):
        for instance in reservation.instances:
            if instance.state == "terminated":
                continue
            found.append(
                (instance.id, {"InstanceId": instance.id, "InstanceType": instance.instance_type, "ImageId": instance.image_id})
            )
    return found


def _volumes(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.ec2.models import ec2_backends

    backend = ec2_backends[account_id][region]
    return [
        (volume.id, {"VolumeId": volume.id, "Size": volume.size, "AvailabilityZone": volume.zone.name})
        for volume in list(backend.volumes.values())
    ]


def _tables(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.dynamodb.models import dynamodb_backends

    backend = dynamodb_backends[account_id][region]
    return [(name, {"TableName": name}) for name in list(backend.tables)]


def _file_systems(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.efs.models import efs_backends

    backend = efs_backends[account_id][region]
    return [(fs_id, {"FileSystemId": fs_id}) for fs_id in list(backend.file_systems_by_id)]


def _functions(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.awslambda.models import lambda_backends

    backend = lambda_backends[account_id][region]
    return [
        (function.function_name, {"FunctionName": function.function_name, "Runtime": function.run_time})
        for function in list(backend.list_functions())
    ]


def _db_instances(account_id: str, region: str) -> list[tuple[str, dict]]:
    from moto.rds.models import rds_backends

    backend = rds_backends[account_id][region]
    return [
        (db_id, {"DBInstanceIdentifier": db_id, "Engine": database.engine})
        for db_id, database in list(backend.databases.items())
    ]


LISTERS = {
    "AWS::S3::Bucket": _buckets,
    "AWS::EC2::Instance": _instances,
    "AWS::DynamoDB::Table": _tables,
    "AWS::EC2::Volume": _volumes,
    "AWS::EFS::FileSystem": _file_systems,
    "AWS::Lambda::Function": _functions,
    "AWS::RDS::DBInstance": _db_instances,
}


def list_resources(request: Request, account_id: str, page_size: int, stuck_listing: str = "") -> Response:
    if request.operation != "ListResources":
        return error_response(
            request, 400, "UnsupportedActionException", f"The emulated Cloud Control API does not support {request.operation}."
        )
    body = request.json_body()
    type_name = body.get("TypeName")
    if not isinstance(type_name, str) or not type_name:
        return error_response(request, 400, "ValidationException", "1 validation error detected: Value null at 'typeName' failed to satisfy constraint: Member must not be null")
    lister = LISTERS.get(type_name)
    if lister is None:
        return error_response(request, 400, "TypeNotFoundException", f"The type '{type_name}' cannot be found.")
    resources = lister(account_id, request.region)
    try:
        stuck = paging.sticks(stuck_listing, request.counter_key, type_name)
        chunk, token = paging.page(resources, body.get("NextToken"), page_size, f"cc/{type_name}", stuck)
    except paging.BadToken:
        return error_response(request, 400, "InvalidRequestException", "Invalid NextToken.")
    answer = {
        "TypeName": type_name,
        "ResourceDescriptions": [
            {"Identifier": identifier, "Properties": json.dumps(properties)} for identifier, properties in chunk
        ],
    }
    if token:
        answer["NextToken"] = token
    return json_response(request, answer)
