#pragma once
// ECR Public (awsJson1_1): the wire form of DescribeRepositories and DescribeImages.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/ecrpublic.h"
#include "base/error.h"

namespace tv::aws::ecrpublic {

const ServiceInfo& serviceInfo();

OperationRequest encodeDescribeRepositories(const DescribeRepositoriesRequest& request);
Result<DescribeRepositoriesResponse> decodeDescribeRepositories(const HttpResponse& response);

OperationRequest encodeDescribeImages(const DescribeImagesRequest& request);
Result<DescribeImagesResponse> decodeDescribeImages(const HttpResponse& response);

}  // namespace tv::aws::ecrpublic
