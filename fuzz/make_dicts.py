#!/usr/bin/env python3
"""Writes the fuzzing dictionaries fuzz/dict/<target>.dict, which scripts/fuzz.sh hands to libFuzzer.

Each dictionary holds the tokens of its target's input that random mutation seldom builds: the
header names of AWS's answers, the XML element and JSON key names found in the target's starting inputs
(fuzz/corpus/<target>/, written by make_corpus.py: run that first), and the fixed words of each
input (setting names, option names, formats). Run it again after changing the starting inputs.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
DICTS = os.path.join(HERE, "dict")

HEADERS = ["Content-Type", "Content-Length", "Content-Encoding", "Date", "Connection", "Location", "Retry-After",
           "x-amz-retry-after", "x-amzn-RequestId", "x-amz-request-id", "x-amz-id-2", "x-amzn-ErrorType",
           "x-amzn-query-error", "x-amz-bucket-region", "x-aws-ec2-metadata-token", "HTTP/1.1 ", "gzip",
           "application/json", "application/x-amz-json-1.0", "application/x-amz-json-1.1", "text/xml"]
ANSWER_WORDS = ["__type", "message", "Message", "code", "Code", "Error", "Errors", "ErrorResponse", "Response",
                "RequestId", "RequestID", "nextToken", "NextToken", "ThrottlingException", "Throttling",
                "RequestLimitExceeded", "SlowDown", "RequestExpired", "SignatureDoesNotMatch", "InvalidSignatureException",
                "ExpiredToken", "ExpiredTokenException", "AccessDenied", "AccessDeniedException", "true", "false", "null",
                "1797304422.748", "2026-12-15T03:29:03Z", "Tue, 15 Dec 2026 03:13:25 GMT", "[", "]", "{", "}", "\\u0000",
                "&amp;", "&#x41;", "<![CDATA[", "]]>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"]
PIPE = ["\n%%\n", "!\x01", "!\x03", "!\x04"]
CONFIG_KEYS = ["region", "aws_access_key_id", "aws_secret_access_key", "aws_session_token", "role_arn",
               "source_profile", "credential_source", "credential_process", "web_identity_token_file",
               "role_session_name", "external_id", "duration_seconds", "mfa_serial", "sso_session", "sso_start_url",
               "sso_region", "sso_account_id", "sso_role_name", "sso_registration_scopes", "max_attempts", "retry_mode",
               "services", "endpoint_url", "ca_bundle", "s3", "sts", "addressing_style", "us_east_1_regional_endpoint",
               "sts_regional_endpoints", "use_fips_endpoint", "use_dualstack_endpoint", "ec2_metadata_service_endpoint",
               "ec2_metadata_service_endpoint_mode", "ignore_configured_endpoint_urls", "[profile ", "[sso-session ",
               "[services ", "[default]", "Environment", "Ec2InstanceMetadata", "EcsContainer", "IPv6", "IPv4",
               "standard", "legacy", "adaptive", "regional", " = ", "\n  ", "$HOME", "~/"]
ENVIRONMENT = ["AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_DEFAULT_PROFILE",
               "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "AWS_CA_BUNDLE",
               "AWS_CONTAINER_CREDENTIALS_FULL_URI", "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI",
               "AWS_CONTAINER_AUTHORIZATION_TOKEN", "AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", "AWS_EC2_METADATA_DISABLED",
               "AWS_EC2_METADATA_SERVICE_ENDPOINT", "AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE",
               "AWS_EC2_METADATA_V1_DISABLED", "AWS_ENDPOINT_URL", "AWS_ENDPOINT_URL_STS",
               "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "AWS_MAX_ATTEMPTS", "AWS_RETRY_MODE", "AWS_ROLE_ARN",
               "AWS_ROLE_SESSION_NAME", "AWS_WEB_IDENTITY_TOKEN_FILE", "AWS_STS_REGIONAL_ENDPOINTS",
               "AWS_S3_US_EAST_1_REGIONAL_ENDPOINT", "AWS_USE_FIPS_ENDPOINT", "AWS_USE_DUALSTACK_ENDPOINT"]
RESOURCE_TYPES = ["AWS::S3::Bucket", "AWS::EKS::Cluster", "AWS::RDS::DBInstance", "AWS::DynamoDB::Table",
                  "AWS::EC2::Volume", "AWS::EFS::FileSystem", "AWS::ECS::Cluster", "AWS::Lambda::Function",
                  "AWS::EC2::Instance", "AWS::ECR::Repository", "AWS::ECR::PublicRepository"]
OPTIONS = ["-AWS_ACCOUNT_ID", "-AWS_REGION", "-AWS_ROLE_NAME", "-AWS_ROLE_ARN", "-AWS_TRAIL", "-EXCLUDE", "--", "-h",
           "-help", "=", "true", "false", "123456789012", "us-east-1", "arn:aws:iam::123456789012:role/r", "\x1f"]
REPORT = ["-format", "-by", "-v", "-h", "-help", "--", "=", "table", "csv", "markdown", "html", "xlsx", "account", "region",
          "account,region", "aws-tallyvane.csv", "Failed to count ", " in account ", ", region ", "Account ",
          " is suspended, skipping", "Failed to assume role", "\"", "\"\"", ",", "\r\n", "123456789012", "us-east-1",
          "-latest", "Scan interrupted: the run log is incomplete", "Failed to describe account ",
          "Skipping suspended account: ", "Failed to get credentials for account ", " in region ", "ou", "ou,region",
          "-accounts", "-names", "aws-tallyvane-accounts.csv", "Account,Name,State,OU id,OU path", "ACTIVE", "SUSPENDED",
          "PENDING_CLOSURE", "r-", "ou-", " / ", "-measure", "capacity", "aws-tallyvane-capacity.csv",
          "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason", "9223372036854775808"]
WIRE = ["GMT", "Mon, ", "Tue, ", "Sun, ", " Jan ", " Feb ", " Dec ", "T", "Z", ".", "+00:00", "-02:00", "https://",
        "http://", "[", "]", "%2F", "%20", "%", "?", "&", "=", "/../", "//", ":443", "amazonaws.com", "Content-Length: ",
        "content-length:", "HTTP/1.1 200 OK", "18446744073709551616", "134217728", "\t", "\r"]

EXTRA = {
    "config_chain": CONFIG_KEYS + ENVIRONMENT + HEADERS + PIPE,
    "xml_answer": HEADERS + ANSWER_WORDS + PIPE,
    "json_answer": HEADERS + ANSWER_WORDS + PIPE,
    "credential_answer": HEADERS + ANSWER_WORDS + PIPE + ["Version", "Expiration", "AccessKeyId", "SecretAccessKey",
                                                          "SessionToken", "Token", "accessToken", "expiresAt",
                                                          "expiresIn", "refreshToken", "\r\n"],
    "wire_text": WIRE + HEADERS,
    "command_line": OPTIONS + ["0", "1", "64", "65", "0064", "+", " "],
    "request_pipeline": HEADERS + ANSWER_WORDS + PIPE + ["standard", "legacy", "adaptive", "GET /", "POST /",
                                                         "http://127.0.0.1:5000", "us-east-1", "eu-west-1"],
    "report": REPORT + RESOURCE_TYPES,
}


def names_in(text):
    """XML element names, JSON keys and header names that occur in a starting input."""
    found = set(re.findall(r"</?([A-Za-z_][\w.-]*)", text))
    found |= set(re.findall(r'"([A-Za-z_][\w]*)"\s*:', text))
    found |= {name + ":" for name in re.findall(r"^([A-Za-z][\w-]*):", text, re.M)}
    return found


def escaped(token):
    out = []
    for byte in token.encode():
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 32 <= byte < 127:
            out.append(char)
        else:
            out.append(f"\\x{byte:02x}")
    return '"' + "".join(out) + '"'


def main():
    os.makedirs(DICTS, exist_ok=True)
    for target, extra in sorted(EXTRA.items()):
        tokens = set(extra)
        folder = os.path.join(CORPUS, target)
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as sample:
                tokens |= names_in(sample.read().decode(errors="replace"))
        with open(os.path.join(DICTS, target + ".dict"), "w") as out:
            out.write(f"# Tokens of the {target} target's input (written by fuzz/make_dicts.py).\n")
            for token in sorted(t for t in tokens if t and len(t) <= 64):
                out.write(escaped(token) + "\n")
    print("dictionaries written to", DICTS)


if __name__ == "__main__":
    main()
