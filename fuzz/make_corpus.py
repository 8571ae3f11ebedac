#!/usr/bin/env python3
"""Writes the starting corpus of the fuzz targets into fuzz/corpus/<target>/.

The starting inputs are answers and files as the project's tests and the emulated AWS see them, shapes from
botocore's service models, and the inputs that once broke the code (named "found-*"). Each input is
a selector byte (which operation of the target it exercises) and pieces separated by "\\n%%\\n", as
fuzz/support/fuzz_input.h reads them. Run it again after changing an input; files it does not name
(such as findings added by hand) are left alone.
"""
import hashlib
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
SEP = "\n%%\n"


def selector(choice, count):
    """A printable first byte whose value modulo `count` is `choice`."""
    return chr(48 + (choice - 48) % count)


def write(target, name, choice, count, *pieces):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    data = (selector(choice, count) + SEP.join(pieces)).encode()
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def ok(body, content_type="text/xml", status=200, headers=()):
    lines = [str(status), f"Content-Type: {content_type}", *headers, "", body]
    return "\n".join(lines)


# ---- XML answers -------------------------------------------------------------------------------
EC2_INSTANCES = (
    '<?xml version="1.0" encoding="utf-8"?>\n<DescribeInstancesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15">'
    "<nextToken>r-4b75249cfd49e5d45</nextToken><reservationSet><item><reservationId>r-4b75249cfd49e5d45</reservationId>"
    "<ownerId>123456789012</ownerId><groupSet/><instancesSet><item><architecture>x86_64</architecture>"
    "<blockDeviceMapping><item><deviceName>/dev/sda1</deviceName><ebs><volumeId>vol-68da684047547953e</volumeId></ebs>"
    "</item></blockDeviceMapping><instanceId>i-be38575fe1cd14a27</instanceId><instanceState><code>16</code>"
    "<name>running</name></instanceState><tagSet><item><key>kubernetes.io/cluster/prod</key><value>owned</value></item>"
    "</tagSet></item><item><instanceId>i-0dee11085e5fc5cd8</instanceId></item></instancesSet></item>"
    "<item><reservationId>r-2</reservationId><instancesSet/></item></reservationSet><requestId>request-id</requestId>"
    "</DescribeInstancesResponse>")
EC2_REGIONS = (
    '<?xml version="1.0" encoding="utf-8"?>\n<DescribeRegionsResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15">'
    "<regionInfo><item><optInStatus>opt-in-not-required</optInStatus><regionName>us-east-1</regionName>"
    "<regionEndpoint>ec2.us-east-1.amazonaws.com</regionEndpoint></item><item><regionName>eu-west-1</regionName></item>"
    "<item><optInStatus>opted-in</optInStatus></item></regionInfo><requestId>request-id</requestId>"
    "</DescribeRegionsResponse>")
S3_LOCATION = ('<?xml version="1.0" encoding="utf-8"?>\n<LocationConstraint '
               'xmlns="http://s3.amazonaws.com/doc/2006-03-01/">eu-west-1</LocationConstraint>')
S3_NOTIFICATION = (
    '<?xml version="1.0" encoding="utf-8"?>\n<NotificationConfiguration xmlns="http://s3.amazonaws.com/doc/2006-03-01/">'
    "<QueueConfiguration><Id>q</Id><Queue>arn:aws:sqs:us-east-1:123456789012:q</Queue><Event>s3:ObjectCreated:*</Event>"
    "</QueueConfiguration><TopicConfiguration><Id>t1</Id><Topic>arn:aws:sns:us-east-1:123456789012:t1</Topic>"
    "<Event>s3:ObjectCreated:*</Event><Filter><S3Key><FilterRule><Name>prefix</Name><Value>logs/</Value></FilterRule>"
    "</S3Key></Filter></TopicConfiguration><EventBridgeConfiguration/></NotificationConfiguration>")


def sts_answer(operation, expiration):
    return (f'<{operation}Response xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><{operation}Result><Credentials>'
            "<AccessKeyId>ASIARTXV5AHDWXKFGOFQ</AccessKeyId><SecretAccessKey>Ej3R/ARDCtnGJv0eaHZBxOZVggJidHyZ+1fwx1Ff"
            "</SecretAccessKey><SessionToken>FQoGZXIvYXdzEBYaD3rDHp==</SessionToken>"
            f"<Expiration>{expiration}</Expiration></Credentials><AssumedRoleUser><AssumedRoleId>AROA3X42LBCDDRTDWDS3G:ss"
            "</AssumedRoleId><Arn>arn:aws:sts::111111111111:assumed-role/x/ss</Arn></AssumedRoleUser>"
            f"<PackedPolicySize>6</PackedPolicySize></{operation}Result><ResponseMetadata>"
            f"<RequestId>c6104cbe-af31-11e0-8154-cbc7ccf896c7</RequestId></ResponseMetadata></{operation}Response>")


QUERY_ERROR = ('<ErrorResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><Error><Type>Sender</Type>'
               "<Code>AccessDenied</Code><Message>User is not authorized to perform: sts:AssumeRole</Message></Error>"
               "<RequestId>7a62c49f-347e-4fc4-9331-6e8eEXAMPLE</RequestId></ErrorResponse>")
EC2_ERROR = ("<Response><Errors><Error><Code>RequestLimitExceeded</Code><Message>Request limit exceeded.</Message>"
             "</Error></Errors><RequestID>d3a4f1c2-0000-0000-0000-000000000000</RequestID></Response>")
S3_ERROR = ('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>NoSuchBucket</Code><Message>The specified bucket '
            "does not exist</Message><BucketName>b</BucketName><RequestId>4442587FB7D0A2F9</RequestId></Error>")

X = "xml_answer"
write(X, "ec2-describe-instances", 0, 9, ok(EC2_INSTANCES))
write(X, "ec2-describe-instances-last-page", 0, 9, ok(
    '<DescribeInstancesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/"><requestId>x</requestId>'
    "<reservationSet/><nextToken/></DescribeInstancesResponse>"))
write(X, "ec2-describe-regions", 1, 9, ok(EC2_REGIONS))
write(X, "s3-location", 2, 9, ok(S3_LOCATION, "application/xml"))
write(X, "s3-location-empty", 2, 9, ok('<LocationConstraint xmlns="http://s3.amazonaws.com/doc/2006-03-01/"/>'))
write(X, "s3-notification", 3, 9, ok(S3_NOTIFICATION, "application/xml"))
write(X, "sts-assume-role", 4, 9, ok(sts_answer("AssumeRole", "2026-12-15T06:12:18.421816Z")))
write(X, "sts-web-identity", 5, 9, ok(sts_answer("AssumeRoleWithWebIdentity", "2026-12-15T06:12:18Z")))
write(X, "found-sts-expiration-after-2262", 4, 9, ok(sts_answer("AssumeRole", "2263-01-01T00:00:00Z")))
write(X, "found-sts-expiration-before-1678", 5, 9, ok(sts_answer("AssumeRoleWithWebIdentity", "0208-01-01T00:00:00Z")))
write(X, "query-error", 6, 9, ok(QUERY_ERROR, status=403))
write(X, "ec2-error", 7, 9, ok(EC2_ERROR, status=503))
write(X, "s3-error", 8, 9, ok(S3_ERROR, "application/xml", status=404))
write(X, "html-page", 0, 9, ok("<html><body>Service Unavailable</body></html>", "text/html", status=503))

# ---- JSON answers ------------------------------------------------------------------------------
J = "json_answer"
JSON = "application/x-amz-json-1.1"
write(J, "cloudcontrol-list-resources", 0, 19, ok(
    '{"TypeName": "AWS::S3::Bucket", "ResourceDescriptions": [{"Identifier": "b1", "Properties": "{\\"BucketName\\":'
    '\\"b1\\"}"}, {"Identifier": "b2", "Properties": "{}"}, {"Properties": "{}"}], "NextToken": "next"}', "application/x-amz-json-1.0"))
write(J, "cloudtrail-describe-trails", 1, 19, ok(
    '{"trailList": [{"Name": "main", "S3BucketName": "trail-logs", "IsMultiRegionTrail": true, "HomeRegion": "us-east-1",'
    ' "TrailARN": "arn:aws:cloudtrail:us-east-1:1:trail/main", "IsOrganizationTrail": false, "SnsTopicARN": "arn:x"},'
    ' {"Name": "bare"}]}', JSON))
write(J, "ecr-describe-repositories", 2, 19, ok(
    '{"repositories": [{"repositoryArn": "arn:aws:ecr:us-east-1:1:repository/app", "registryId": "1",'
    ' "repositoryName": "app", "createdAt": 1797304422.5}], "nextToken": "n"}', JSON))
write(J, "ecr-list-images", 3, 19, ok(
    '{"imageIds": [{"imageDigest": "sha256:aa", "imageTag": "v1"}, {"imageDigest": "sha256:bb"}]}', JSON))
write(J, "ecrpublic-describe-repositories", 4, 19, ok('{"repositories": [{"repositoryName": "pub"}]}', JSON))
write(J, "ecrpublic-describe-images", 5, 19, ok(
    '{"imageDetails": [{"imageDigest": "sha256:aa", "imageTags": ["latest"], "imageSizeInBytes": 123,'
    ' "imagePushedAt": 1797304422}], "nextToken": ""}', JSON))
write(J, "ecs-list-clusters", 6, 19, ok('{"clusterArns": ["arn:aws:ecs:us-east-1:1:cluster/a"]}', JSON))
write(J, "ecs-list-services", 7, 19, ok('{"serviceArns": [], "nextToken": "t"}', JSON))
write(J, "ecs-describe-services", 8, 19, ok(
    '{"services": [{"serviceName": "web", "runningCount": 3, "deployments": [{"id": "ecs-svc/1", "status": "PRIMARY",'
    ' "taskDefinition": "arn:aws:ecs:us-east-1:1:task-definition/web:2", "desiredCount": 3, "runningCount": 2,'
    ' "createdAt": 1797304422.1}, {"status": "ACTIVE", "taskDefinition": "arn:aws:ecs:us-east-1:1:task-definition/web:1"}]}],'
    ' "failures": []}', JSON))
write(J, "ecs-describe-task-definition", 9, 19, ok(
    '{"taskDefinition": {"family": "web", "revision": 2, "cpu": "256", "containerDefinitions": [{"name": "app",'
    ' "image": "nginx", "essential": true}, {"name": "sidecar"}]}, "tags": []}', JSON))
write(J, "eks-list-clusters", 10, 19, ok('{"clusters": ["prod", "dev"], "nextToken": "dev"}', "application/json"))
write(J, "organizations-list-accounts", 11, 19, ok(
    '{"Accounts": [{"Id": "123456789012", "Arn": "arn:aws:organizations::123456789012:account/o-x/123456789012",'
    ' "Email": "a@example.com", "Name": "main", "Status": "ACTIVE", "State": "ACTIVE", "JoinedMethod": "CREATED",'
    ' "JoinedTimestamp": 1797304422.748}, {"Id": "210987654321", "Status": "SUSPENDED", "Paths": ["o-x/r-1/"]}],'
    ' "NextToken": null}', JSON))
write(J, "organizations-describe-account", 12, 19, ok(
    '{"Account": {"Id": "123456789012", "Status": "ACTIVE", "JoinedTimestamp": "2026-12-15T03:29:03Z"}}', JSON))
write(J, "found-timestamp-after-2262", 12, 19, ok(
    '{"Account": {"Id": "123456789012", "JoinedTimestamp": "2263-01-01T00:00:00Z"}}', JSON))
write(J, "organizations-list-roots", 15, 19, ok(
    '{"Roots": [{"Id": "r-ab12", "Arn": "arn:aws:organizations::123456789012:root/o-x/r-ab12", "Name": "Root",'
    ' "PolicyTypes": [{"Type": "SERVICE_CONTROL_POLICY", "Status": "ENABLED"}]}]}', JSON))
write(J, "organizations-list-organizational-units-for-parent", 16, 19, ok(
    '{"OrganizationalUnits": [{"Id": "ou-ab12-11111111", "Arn": "arn:aws:organizations::123456789012:ou/o-x/'
    'ou-ab12-11111111", "Name": "Sales, \\"EMEA\\" / Z\\u00fcrich"}, {"Id": "ou-ab12-22222222"}],'
    ' "NextToken": "page-2"}', JSON))
write(J, "organizations-list-accounts-for-parent", 17, 19, ok(
    '{"Accounts": [{"Id": "123456789012", "Name": "main", "State": "ACTIVE", "Status": "ACTIVE"}], "NextToken": null}',
    JSON))
write(J, "json10-error", 13, 19, ok('{"__type": "com.amazonaws.dynamodb.v20120810#ThrottlingException",'
                                    ' "message": "Rate exceeded"}', "application/x-amz-json-1.0", status=400))
write(J, "json11-error", 14, 19, ok('{"__type": "ThrottlingException", "message": "slow down"}', JSON, status=400,
                                    headers=("x-amzn-RequestId: req-1",)))
write(J, "restjson-error", 18, 19, ok('{"message": "No cluster found for name: x."}', "application/json", status=404,
                                      headers=("X-Amzn-ErrorType: ResourceNotFoundException:http://internal.amazon.com/",)))
write(J, "found-nested-too-deep", 6, 19, ok('{"clusterArns": ' + "[" * 100000 + "]" * 100000 + "}", JSON))

# ---- Credential sources ------------------------------------------------------------------------
C = "credential_answer"
PROCESS = ('{"Version": 1, "AccessKeyId": "AKIDPROC", "SecretAccessKey": "proc-secret", "SessionToken": "tok",'
           ' "Expiration": "%s"}')
write(C, "process-temporary", 0, 5, PROCESS % "2026-12-15T10:00:00Z")
write(C, "process-long-term", 0, 5, '{"Version":1,"AccessKeyId":"AKIDLONG","SecretAccessKey":"s"}')
write(C, "found-process-expiration-after-2262", 0, 5, PROCESS % "2263-01-01T00:00:00Z")
write(C, "found-process-output-nested-too-deep", 0, 5, "[" * 60000)
CONTAINER = ('{"AccessKeyId": "ASIACONTAINER", "SecretAccessKey": "s", "Token": "t", "Expiration": "%s",'
             ' "RoleArn": "arn:aws:iam::1:role/task"}')
write(C, "container", 1, 5, ok(CONTAINER % "2026-12-15T10:00:00Z", "application/json"))
write(C, "container-error-then-answer", 1, 5, ok('{"code": "InvalidToken", "message": "bad"}', "application/json", 400),
      "!\x01connection reset", ok(CONTAINER % "2026-12-15T10:00:00Z", "application/json"))
write(C, "found-container-expiration-before-1678", 1, 5, ok(CONTAINER % "0208-01-01T00:00:00Z", "application/json"))
IMDS = ('{"Code": "Success", "LastUpdated": "2026-12-15T03:00:00Z", "Type": "AWS-HMAC", "AccessKeyId": "ASIAIMDS",'
        ' "SecretAccessKey": "s", "Token": "t", "Expiration": "%s"}')
write(C, "imds", 2, 5, ok("AQAEAKx-token", "text/plain"), ok("instance-role\n", "text/plain"),
      ok(IMDS % "2026-12-15T09:00:00Z", "text/plain"))
write(C, "imds-v1-fallback", 2, 5, ok("", "text/plain", 403), ok("instance-role", "text/plain"),
      ok(IMDS % "2026-12-15T03:10:00Z", "text/plain"))
write(C, "found-imds-expiration-after-2262", 2, 5, ok("token", "text/plain"), ok("role", "text/plain"),
      ok(IMDS % "2263-01-01T00:00:00Z", "text/plain"))
ROLE = ok('{"roleCredentials": {"accessKeyId": "ASIASSO", "secretAccessKey": "s", "sessionToken": "t",'
          ' "expiration": 1797333205000}}', "application/json")
CACHE = ('{"startUrl": "https://corp.awsapps.com/start", "region": "eu-west-1", "accessToken": "cached-access-token",'
         ' "expiresAt": "%s", "clientId": "client-id", "clientSecret": "client-secret",'
         ' "registrationExpiresAt": "2027-03-01T00:00:00Z", "refreshToken": "the-refresh-token"%s}')
REFRESH = '{"accessToken": "refreshed-access-token", "tokenType": "Bearer", "expiresIn": %s, "refreshToken": "rotated"}'
write(C, "sso-cached-token", 3, 5, CACHE % ("2026-12-15T07:00:00Z", ""), ROLE)
write(C, "sso-refresh", 3, 5, CACHE % ("2026-12-15T03:20:00Z", ""), ok(REFRESH % "28800", "application/json"), ROLE)
write(C, "found-sso-expires-in-overflow", 3, 5, CACHE % ("2026-12-15T03:20:00Z", ""),
      ok(REFRESH % "10000000000", "application/json"), ROLE)
write(C, "found-sso-expires-in-float-overflow", 3, 5, CACHE % ("2026-12-15T03:20:00Z", ""),
      ok(REFRESH % "1e300", "application/json"), ROLE)
write(C, "found-sso-expires-at-after-2262", 3, 5, CACHE % ("2263-01-01T00:00:00Z", ""), ROLE)
write(C, "found-sso-cache-nested-too-deep", 3, 4,
      CACHE % ("2026-12-15T03:20:00Z", ', "extra": ' + "[" * 200000 + "]" * 200000),
      ok(REFRESH % "28800", "application/json"), ROLE)
write(C, "sso-unauthorized", 3, 5, CACHE % ("2026-12-15T07:00:00Z", ""),
      ok('{"message": "Session token not found or invalid"}', "application/json", 401,
         ("x-amzn-ErrorType: UnauthorizedException",)))

write(C, "container-token-file", 4, 5, "  eyJ0b2tlbiI6InQifQ==\n",
      ok(CONTAINER % "2026-12-15T10:00:00Z", "application/json"))
write(C, "container-token-file-line-break", 4, 5, "first\r\nX-Injected: 1", ok(CONTAINER % "2026-12-15T10:00:00Z"))
write(C, "container-token-file-empty", 4, 5, "", ok('{"code": "AccessDenied", "message": "no token"}', "application/json", 403))

# ---- Wire texts --------------------------------------------------------------------------------
W = "wire_text"
for name, text in [("iso", "2026-12-15T03:29:03.499239Z"), ("iso-offset", "2026-12-15T01:29:03.5-02:00"),
                   ("iso-nanos", "2026-12-15T03:29:03.1234567891Z"), ("epoch", "1797304422.748"),
                   ("found-iso-after-2262", "2263-01-01T00:00:00Z"), ("found-iso-before-1678", "0208-01-01T00:00:00Z")]:
    write(W, "timestamp-" + name, 0, 6, text)
write(W, "http-date", 1, 6, "Tue, 15 Dec 2026 03:13:25 GMT")
for name, text in [("https", "https://ec2.eu-west-1.amazonaws.com/"),
                   ("port-query", "http://127.0.0.1:5000/a%20b/c?x=1&y=%2F"),
                   ("ipv6", "http://[fd00:ec2::254]/latest/api/token"),
                   ("bytes", "/Key~ with spaces/ü/%zz/+")]:
    write(W, "url-" + name, 2, 6, text)
write(W, "form-body", 3, 6, "Action=AssumeRole\nVersion=2011-06-15\nRoleArn=arn:aws:iam::1:role/r\nExternalId=ext id/+=")
write(W, "sign-json", 4, 6, "POST", "https://ecs.eu-west-1.amazonaws.com/",
      "Content-Type: application/x-amz-json-1.1\nX-Amz-Target: AmazonEC2ContainerServiceV20141113.ListClusters", "{}")
write(W, "sign-s3-odd-path", 4, 6, "GET", "https://b.s3.us-east-1.amazonaws.com/a//b/../c%2Fd?notification=&x=%41",
      "x-amz-meta-Multi:  a   b  \nHost: example", "")
write(W, "sign-odd-query", 4, 6, "GET", "https://sts.amazonaws.com/?b=2&a=1&a=0&c&%7e=~&sp=a b",
      "Empty:\nDup: 1\nDup: 2", "")

write(W, "found-http-date-year-1700", 1, 6, "Sat, 01 Jan 1700 00:00:00 GMT")
write(W, "found-http-date-year-9999", 1, 6, "Fri, 31 Dec 9999 00:00:00 GMT")
write(W, "header-lines", 5, 6, "HTTP/1.1 200 OK\nContent-Type: application/x-amz-json-1.1\nContent-Length: 134217728\n"
      "x-amzn-RequestId: 6f1c\nx-amz-retry-after: 1500\nDate: Tue, 15 Dec 2026 03:13:25 GMT\nConnection: keep-alive")
write(W, "header-content-length-too-large", 5, 6, "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\n"
      "content-length: 134217729\nCONTENT-LENGTH:\t 00000000000000000000000000000000065537 \t\n"
      "Content-Length: 18446744073709551616\nContent-Length: -1\nContent-Length: 12, 12\nno colon here")

# ---- Command line and CSV ----------------------------------------------------------------------
L = "command_line"
for name, args in [("single-account", "-AWS_ACCOUNT_ID\n123456789012\n-AWS_REGION=eu-west-1"),
                   ("organization", "--EXCLUDE=111111111111,222222222222\n-AWS_ROLE_NAME\ninventory-reader\n-AWS_TRAIL"),
                   ("role", "-AWS_ROLE_ARN\narn:aws:iam::999999999999:role/org-inventory\n-AWS_TRAIL=false\n--\n-x"),
                   ("bad", "-AWS_TRAIL=maybe"), ("help", "-h"), ("missing-value", "-AWS_REGION")]:
    write(L, "args-" + name, 0, 3, args)
write(L, "csv-run-log", 1, 3, "123456789012\x1feu-west-1\x1fAWS::EC2::Instance\x1f4",
      "Account 210987654321 is suspended, skipping", "a,b\x1f\"quoted\"\x1f line\nbreak\x1f\\.\x1f\u3000wide space\x1f")

for name, value in [("16", "16"), ("leading-zeros", "0064"), ("too-large", "65"), ("zero", "0"),
                    ("huge", "99999999999999999999999"), ("signed", "+8"), ("space", " 8")]:
    write(L, "concurrency-" + name, 2, 3, value)

# ---- Request pipeline --------------------------------------------------------------------------
P = "request_pipeline"
THROTTLED = ok('{"__type": "ThrottlingException", "message": "Rate exceeded"}', JSON, 400)
write(P, "json-throttled-then-ok", 0, 6, "eu-west-1\n\n3\nstandard", "POST /", THROTTLED, ok("{}", JSON))
write(P, "json10-adaptive", 1, 6, "us-east-1\n\n5\nadaptive", "POST /", ok("{}", "", 500), ok("{}", "", 503), ok("{}"))
write(P, "ec2-skewed", 2, 6, "eu-west-1\n\n3\nstandard", "POST /",
      ok("<Response><Errors><Error><Code>RequestExpired</Code><Message>expired</Message></Error></Errors></Response>",
         "text/xml", 400, ("Date: Tue, 15 Dec 2026 09:13:25 GMT",)), ok("<DescribeRegionsResponse/>"))
write(P, "sts-signature-skew", 3, 6, "us-east-1\nhttp://127.0.0.1:5000\n2\nlegacy", "POST /",
      ok(QUERY_ERROR.replace("AccessDenied", "SignatureDoesNotMatch"), "text/xml", 403,
         ("Date: Mon, 14 Dec 2026 21:00:00 GMT",)), ok("<AssumeRoleResponse/>"))
write(P, "s3-virtual-host", 4, 6, "us-east-1\n\n\n", "GET /\nmy.bucket\nnotification=",
      ok(S3_ERROR, "application/xml", 301, ("x-amz-bucket-region: eu-west-1",)), ok(S3_NOTIFICATION))
write(P, "json-retry-after", 0, 6, "eu-west-1\n\n4\nstandard", "POST /",
      ok('{"__type": "ThrottlingException", "message": "Rate exceeded"}', JSON, 400, ("x-amz-retry-after: 1500",)),
      ok('{"__type": "ServiceUnavailableException"}', JSON, 503, ("x-amz-retry-after: 99999999999999999999",)),
      ok('{"__type": "ThrottlingException"}', JSON, 429, ("x-amz-retry-after: 1.5",)), ok("{}", JSON))
write(P, "restjson-connection-lost", 5, 6, "eu-west-1\n\n4\n", "GET /clusters\n\nmaxResults=100",
      "!\x04connection reset by peer", "!\x03timed out", ok('{"clusters": []}', "application/json"))

# ---- Report ------------------------------------------------------------------------------------
R = "report"
RUN_LOG = ("123456789012,us-east-1,AWS::EC2::Instance,4\n123456789012,us-east-1,AWS::S3::Bucket,2\n"
           "123456789012,eu-west-1,AWS::Lambda::Function,7\n210987654321,eu-west-1,AWS::RDS::DBInstance,1\n"
           "Account 333333333333 is suspended, skipping\n"
           "\"Failed to count AWS::ECS::Cluster in account 123456789012, region eu-west-1: AccessDeniedException: "
           "User is not authorized to perform: ecs:ListClusters\"\n"
           "123456789012,eu-west-1,AWS::ECS::Cluster,0\n123456789012,eu-west-1,AWS::Unknown::Thing,3\n")
for name, args in [("table", ""), ("csv-by-region", "-format=csv\n-by\nregion"),
                   ("markdown-verbose", "--format\nmarkdown\n-v"), ("html-by-both", "-format=html\n-by=account,region\n-v"),
                   ("end-of-options", "-format\ntable\n--"), ("help", "-h"), ("bad", "-by=nothing")]:
    write(R, "run-log-" + name, 0, 1, args, RUN_LOG)
write(R, "cut-short", 0, 1, "", RUN_LOG + "123456789012,us-east-1,AWS::EKS::Cluster,")
write(R, "malformed", 0, 1, "-format=html", '1,2,3\n"unclosed\n')
write(R, "empty", 0, 1, "-format=markdown", "")
ACCOUNTS = ("Account,Name,State,OU id,OU path\n123456789012,\"Pay, \"\"EU\"\" / \u00dcnit\",ACTIVE,ou-ab12-11111111,"
            "\"Sales, \"\"EMEA\"\" / Z\u00fcrich\"\n210987654321,Ops,ACTIVE,r-ab12,\n333333333333,Old,SUSPENDED,r-ab12,\n"
            "444444444444,Closing,PENDING_CLOSURE,,\n")
write(R, "accounts-by-ou", 0, 1, "-by=ou,region\n-format=json", RUN_LOG, ACCOUNTS)
write(R, "accounts-by-account-csv", 0, 1, "-format=csv", RUN_LOG, ACCOUNTS)
CAPACITY = ("Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n"
            "123456789012,us-east-1,AWS::S3::Bucket,stored bytes,1610612736,2026-01-02,10,\n"
            "210987654321,eu-west-1,AWS::RDS::DBInstance,allocated bytes,,,,\"AccessDenied, \"\"no\"\"\"\n")
write(R, "capacity-by-type", 0, 1, "-measure=capacity\n-by=type", RUN_LOG, ACCOUNTS, CAPACITY)
write(R, "capacity-xlsx-by-pair", 0, 1, "-measure\ncapacity\n-format=xlsx\n-by=account,region", RUN_LOG, ACCOUNTS, CAPACITY)

# ---- Configuration chain -----------------------------------------------------------------------
G = "config_chain"
STS = ok(sts_answer("AssumeRole", "2026-12-15T06:12:18Z"))
WEB = ok(sts_answer("AssumeRoleWithWebIdentity", "2026-12-15T06:12:18Z"))
write(G, "static-keys", 0, 1, "[default]\nregion = eu-west-1\n",
      "[default]\naws_access_key_id = AKIDPROFILE\naws_secret_access_key = profile-secret\naws_session_token = t\n", "", "")
write(G, "role-over-source-profile", 0, 1,
      "[profile base]\naws_access_key_id = A\naws_secret_access_key = s\n"
      "[profile role]\nrole_arn = arn:aws:iam::1:role/r\nsource_profile = base\nduration_seconds = 3600\n"
      "external_id = ext\nrole_session_name = s\n", "", "AWS_PROFILE=role\nAWS_REGION=eu-west-1", "", STS)
write(G, "role-chain-credential-source", 0, 1,
      "[profile a]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = b\n"
      "[profile b]\nrole_arn = arn:aws:iam::1:role/b\ncredential_source = Environment\n", "",
      "AWS_PROFILE=a\nAWS_ACCESS_KEY_ID=AKIDENV\nAWS_SECRET_ACCESS_KEY=s", "", STS, STS)
write(G, "web-identity", 0, 1,
      "[default]\nrole_arn = arn:aws:iam::1:role/web\nweb_identity_token_file = $HOME/token\nregion = us-east-1\n", "",
      "", "eyJhbGciOiJSUzI1NiJ9.e30.c2ln", WEB)
write(G, "sso-session", 0, 1,
      "[default]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Audit\nregion = eu-west-1\n"
      "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n"
      "sso_registration_scopes = sso:account:access\n", "", "",
      CACHE % ("2026-12-15T07:00:00Z", ""), ROLE)
write(G, "container-full-uri", 0, 1, "", "",
      "AWS_CONTAINER_CREDENTIALS_FULL_URI=http://169.254.170.23/v1/credentials\nAWS_CONTAINER_AUTHORIZATION_TOKEN=tok",
      "", ok(CONTAINER % "2026-12-15T10:00:00Z", "application/json"))
write(G, "imds-role", 0, 1,
      "[default]\nrole_arn = arn:aws:iam::1:role/a\ncredential_source = Ec2InstanceMetadata\n"
      "ec2_metadata_service_endpoint_mode = IPv6\n", "", "AWS_EC2_METADATA_DISABLED=false", "",
      ok("token", "text/plain"), ok("role", "text/plain"), ok(IMDS % "2026-12-15T09:00:00Z", "text/plain"), STS)
write(G, "settings-and-services", 0, 1,
      "[default]\nregion = eu-west-1\nmax_attempts = 5\nretry_mode = adaptive\nservices = local\n"
      "s3 =\n  us_east_1_regional_endpoint = legacy\n  addressing_style = path\nsts_regional_endpoints = legacy\n"
      "aws_access_key_id = A ; comment\naws_secret_access_key: s\n  continued\n"
      "[services local]\nsts =\n  endpoint_url = http://127.0.0.1:5000\n[profile other]\nregion=us-west-2\n", "",
      "AWS_USE_FIPS_ENDPOINT=true\nAWS_MAX_ATTEMPTS=3", "")
write(G, "errors", 0, 1,
      "[default]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = a\nmfa_serial = arn:mfa\n[sso-session]\n[bad\nx\n", "",
      "AWS_PROFILE=default", "")
chain = "".join(f"[profile p{i}]\nrole_arn = arn:aws:iam::1:role/r{i}\nsource_profile = p{i + 1}\n" for i in range(1001))
write(G, "found-source-profile-chain-1001", 0, 1, chain + "[profile p1001]\naws_access_key_id = A\naws_secret_access_key = s\n",
      "", "AWS_PROFILE=p0", "", STS)
cycle = "".join(f"[profile c{i}]\nrole_arn=r\nsource_profile=c{(i + 1) % 5000}\n" for i in range(5000))
write(G, "found-source-profile-cycle-5000", 0, 1, cycle, "", "AWS_PROFILE=c0", "")

print("corpus written to", ROOT)
