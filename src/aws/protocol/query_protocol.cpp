/*
 * Action and Version go in first, and callers append their members to the returned body before
 * makeFormRequest copies its text into the request.
 */
#include "aws/protocol/query_protocol.h"

namespace tv::aws {

FormBody actionBody(std::string_view operation, std::string_view apiVersion) {
  FormBody body;
  body.add("Action", operation).add("Version", apiVersion);
  return body;
}

OperationRequest makeFormRequest(std::string operation, const FormBody& body) {
  OperationRequest request;
  request.name = std::move(operation);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
  request.body = body.str();
  return request;
}

}  // namespace tv::aws
