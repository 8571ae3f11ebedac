/*
 * Declares the functions that translate between typed requests or responses and HTTP, in pairs: an
 * encoder builds an OperationRequest, and its decoder turns the HttpResponse into a typed response
 * or an error. serviceInfo supplies the service description that goes with them.
 */
#pragma once
// ECR (awsJson1_1): the wire form of DescribeRepositories, ListImages and DescribeImages.

#include "aws/operation.h"
#include "aws/http/http_client.h"
#include "aws/model/ecr.h"
#include "base/error.h"

namespace tv::aws::ecr {

const ServiceInfo& serviceInfo();

OperationRequest encodeDescribeRepositories(const DescribeRepositoriesRequest& request);
Result<DescribeRepositoriesResponse> decodeDescribeRepositories(const HttpResponse& response);

OperationRequest encodeListImages(const ListImagesRequest& request);
Result<ListImagesResponse> decodeListImages(const HttpResponse& response);

OperationRequest encodeDescribeImages(const DescribeImagesRequest& request);
Result<DescribeImagesResponse> decodeDescribeImages(const HttpResponse& response);

}  // namespace tv::aws::ecr
