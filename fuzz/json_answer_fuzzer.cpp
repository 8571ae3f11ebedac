// JSON answers of every JSON service (Cloud Control, CloudTrail, ECR, ECR Public, ECS, EKS,
// Organizations) as their codecs decode them, and JSON error bodies as the error parser reads them
// for the awsJson and restJson1 protocols (the code may come from the X-Amzn-ErrorType header).

#include "aws/protocol/error_parser.h"
#include "aws/services/cloudcontrol_codec.h"
#include "aws/services/cloudtrail_codec.h"
#include "aws/services/ecr_codec.h"
#include "aws/services/ecrpublic_codec.h"
#include "aws/services/ecs_codec.h"
#include "aws/services/eks_codec.h"
#include "aws/services/organizations_codec.h"
#include "support/fuzz_input.h"
#include "support/scripted_http.h"

using namespace tv::aws;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tv::fuzz::FuzzInput input(data, size);
  auto answer = tv::fuzz::parseAnswer(input.piece(0));
  if (!answer) return 0;
  const HttpResponse& response = *answer;
  switch (input.choose(19)) {
    case 0: (void)cloudcontrol::decodeListResources(response); break;
    case 1: (void)cloudtrail::decodeDescribeTrails(response); break;
    case 2: (void)ecr::decodeDescribeRepositories(response); break;
    case 3: (void)ecr::decodeListImages(response); break;
    case 4: (void)ecrpublic::decodeDescribeRepositories(response); break;
    case 5: (void)ecrpublic::decodeDescribeImages(response); break;
    case 6: (void)ecs::decodeListClusters(response); break;
    case 7: (void)ecs::decodeListServices(response); break;
    case 8: (void)ecs::decodeDescribeServices(response); break;
    case 9: (void)ecs::decodeDescribeTaskDefinition(response); break;
    case 10: (void)eks::decodeListClusters(response); break;
    case 11: (void)organizations::decodeListAccounts(response); break;
    case 12: (void)organizations::decodeDescribeAccount(response); break;
    case 13: (void)parseErrorResponse(Protocol::AwsJson1_0, response); break;
    case 14: (void)parseErrorResponse(Protocol::AwsJson1_1, response); break;
    case 15: (void)organizations::decodeListRoots(response); break;
    case 16: (void)organizations::decodeListOrganizationalUnitsForParent(response); break;
    case 17: (void)organizations::decodeListAccountsForParent(response); break;
    default: (void)parseErrorResponse(Protocol::RestJson1, response); break;
  }
  return 0;
}
