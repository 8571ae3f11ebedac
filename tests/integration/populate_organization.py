"""Scenario set-up the emulator's own scenarios do not cover: an organization of a few accounts in
the default account, made with boto3 while the emulator's checks are off.

Usage: populate_organization.py <emulator url> <member count>
Prints the account ids as ListAccounts lists them, as one JSON list.
"""

import json
import sys

import boto3


def main() -> None:
    url, members = sys.argv[1], int(sys.argv[2])
    org = boto3.client("organizations", region_name="us-east-1", endpoint_url=url,
                       aws_access_key_id="testing", aws_secret_access_key="testing")
    org.create_organization(FeatureSet="ALL")
    for i in range(members):
        org.create_account(Email=f"member-{i}@example.com", AccountName=f"member-{i}")
    listed = [a["Id"] for page in org.get_paginator("list_accounts").paginate() for a in page["Accounts"]]
    print(json.dumps(listed))


if __name__ == "__main__":
    main()
