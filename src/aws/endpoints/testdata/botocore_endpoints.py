"""Resolves endpoints with botocore's EndpointProvider, as a reference for our own resolver.

Reads a JSON object on standard input: {"services": [botocore service names], "extra_regions":
[region names outside the partitions' lists]}. Builds the grid of every service x every region
of botocore's partitions data (plus the extra ones) x FIPS x dual-stack x a configured endpoint
URL or none, and for STS and S3 the global-endpoint settings too; S3 cases carry a bucket that can
be a host label and one that cannot. Writes {"partitions": [{"id", "regions", "outputs"}], "cases": [...]}, each case with its
inputs, the partition botocore places the region in, and either {"url", "signing_region"} or
{"error"}. Offline: nothing is sent.
"""
import json
import sys

from botocore.endpoint_provider import EndpointProvider
from botocore.exceptions import EndpointResolutionError
from botocore.loaders import Loader

# botocore's own list (botocore/args.py): the regions whose STS requests go to the global
# endpoint under sts_regional_endpoints = legacy.
LEGACY_GLOBAL_STS_REGIONS = {
    "ap-northeast-1", "ap-south-1", "ap-southeast-1", "ap-southeast-2", "aws-global", "ca-central-1",
    "eu-central-1", "eu-north-1", "eu-west-1", "eu-west-2", "eu-west-3", "sa-east-1", "us-east-1",
    "us-east-2", "us-west-1", "us-west-2",
}
S3_BUCKETS = ["tv-trail-logs", "tv.trail.logs"]


def partition_of(partitions, region):
    import re

    for partition in partitions["partitions"]:
        if region in partition["regions"]:
            return partition["id"]
    for partition in partitions["partitions"]:
        if re.match(partition["regionRegex"], region):
            return partition["id"]
    return "aws"


CONFIGURED_ENDPOINT = "https://endpoint.example.internal:8443"


def variants(service):
    """The settings of the tool that reach the provider, as botocore maps them to built-ins."""
    for fips in (False, True):
        for dual in (False, True):
            # A configured endpoint URL (AWS_ENDPOINT_URL): S3 then addresses buckets in the path.
            configured = {"fips": fips, "dual": dual, "endpoint": CONFIGURED_ENDPOINT}
            if service == "s3":
                for bucket in S3_BUCKETS:
                    yield {**configured, "bucket": bucket}
            else:
                yield configured
            if service == "sts":
                for legacy in (False, True):
                    yield {"fips": fips, "dual": dual, "sts_legacy": legacy}
            elif service == "s3":
                for legacy in (False, True):
                    for bucket in S3_BUCKETS:
                        yield {"fips": fips, "dual": dual, "s3_legacy": legacy, "bucket": bucket}
            else:
                yield {"fips": fips, "dual": dual}


def parameters(service, region, setting):
    params = {"Region": region, "UseFIPS": setting["fips"], "UseDualStack": setting["dual"]}
    configured = "endpoint" in setting
    if configured:
        params["Endpoint"] = setting["endpoint"]
    if service == "sts":
        params["UseGlobalEndpoint"] = (
            not configured and setting["sts_legacy"] and region in LEGACY_GLOBAL_STS_REGIONS
        )
    if service == "s3":
        params.update(
            Bucket=setting["bucket"],
            ForcePathStyle=configured,
            Accelerate=False,
            UseGlobalEndpoint=not configured and setting["s3_legacy"] and region == "us-east-1",
        )
    return params


def resolve(provider, params):
    try:
        endpoint = provider.resolve_endpoint(**params)
    except EndpointResolutionError as error:
        return {"error": str(error)}
    schemes = endpoint.properties.get("authSchemes") or [{}]
    signing_region = schemes[0].get("signingRegion") or params["Region"]
    return {"url": endpoint.url, "signing_region": signing_region}


def main():
    request = json.load(sys.stdin)
    loader = Loader()
    partitions = loader.load_data("partitions")
    regions = [r for p in partitions["partitions"] for r in p["regions"]] + request.get("extra_regions", [])
    cases = []
    for service in request["services"]:
        provider = EndpointProvider(loader.load_service_model(service, "endpoint-rule-set-1"), partitions)
        for region in regions:
            for setting in variants(service):
                case = {"service": service, "region": region, "partition": partition_of(partitions, region)}
                case.update(setting)
                case.update(resolve(provider, parameters(service, region, setting)))
                cases.append(case)
    listed = [{"id": p["id"], "regions": sorted(p["regions"]), "outputs": p["outputs"]} for p in partitions["partitions"]]
    json.dump({"partitions": listed, "cases": cases}, sys.stdout)


if __name__ == "__main__":
    main()
