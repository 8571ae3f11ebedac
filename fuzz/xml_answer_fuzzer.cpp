// XML answers of every XML service (EC2, S3, STS) as their codecs decode them, and XML error
// documents as the error parser reads them for the awsQuery, ec2 and restXml protocols.

#include "aws/credentials/role_credentials.h"
#include "aws/protocol/error_parser.h"
#include "aws/services/ec2_codec.h"
#include "aws/services/s3_codec.h"
#include "aws/services/sts_codec.h"
#include "support/fuzz_input.h"
#include "support/scripted_http.h"

using namespace tv::aws;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tv::fuzz::FuzzInput input(data, size);
  auto answer = tv::fuzz::parseAnswer(input.piece(0));
  if (!answer) return 0;
  const HttpResponse& response = *answer;
  switch (input.choose(9)) {
    case 0: (void)ec2::decodeDescribeInstances(response); break;
    case 1: (void)ec2::decodeDescribeRegions(response); break;
    case 2: (void)s3::decodeGetBucketLocation(response); break;
    case 3: (void)s3::decodeGetBucketNotificationConfiguration(response); break;
    case 4:
      if (auto decoded = sts::decodeAssumeRole(response)) (void)fromStsCredentials(decoded->Credentials);
      break;
    case 5:
      if (auto decoded = sts::decodeAssumeRoleWithWebIdentity(response)) (void)fromStsCredentials(decoded->Credentials);
      break;
    case 6: (void)parseErrorResponse(Protocol::AwsQuery, response); break;
    case 7: (void)parseErrorResponse(Protocol::Ec2, response); break;
    default: (void)parseErrorResponse(Protocol::RestXml, response); break;
  }
  return 0;
}
