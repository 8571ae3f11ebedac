"""Signs a list of requests with botocore's SigV4 signer, as a reference for our own signer.

Reads a JSON list of cases on standard input; each case has method, url, headers (a list of
[name, value] pairs), body_hex (the body bytes in hex), region, service, s3 (bool), access_key, secret_key, token and
amz_date ("YYYYMMDDThhmmssZ"). Writes a JSON list of {canonical_request, string_to_sign,
signature, authorization} in the same order. Offline: nothing is sent.
"""
import datetime
import json
import sys

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sign(case):
    moment = datetime.datetime.strptime(case["amz_date"], "%Y%m%dT%H%M%SZ")
    botocore.auth.get_current_datetime = lambda *args, **kwargs: moment
    credentials = Credentials(case["access_key"], case["secret_key"], case.get("token") or None)
    auth_class = botocore.auth.S3SigV4Auth if case["s3"] else botocore.auth.SigV4Auth
    auth = auth_class(credentials, case["service"], case["region"])
    request = AWSRequest(method=case["method"], url=case["url"], data=bytes.fromhex(case["body_hex"]))
    for name, value in case["headers"]:
        request.headers.add_header(name, value)
    seen = {}
    original_cr, original_sts = auth.canonical_request, auth.string_to_sign

    def canonical_request(req):
        seen["canonical_request"] = original_cr(req)
        return seen["canonical_request"]

    def string_to_sign(req, cr):
        seen["string_to_sign"] = original_sts(req, cr)
        return seen["string_to_sign"]

    auth.canonical_request = canonical_request
    auth.string_to_sign = string_to_sign
    auth.add_auth(request)
    authorization = request.headers["Authorization"]
    seen["authorization"] = authorization
    seen["signature"] = authorization.rsplit("Signature=", 1)[1]
    return seen


def main():
    cases = json.load(sys.stdin)
    json.dump([sign(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
