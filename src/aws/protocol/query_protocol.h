#pragma once
// Requests of the awsQuery and ec2 protocols: POST / with a form-encoded body that starts
// "Action=<operation>&Version=<api version>", followed by the members the caller adds. The two
// protocols differ only in how members are named and lists flattened, which the callers do.

#include <string>
#include <string_view>

#include "aws/operation.h"
#include "aws/protocol/form_body.h"

namespace tv::aws {

// A body holding Action and Version, to which the members are added.
FormBody actionBody(std::string_view operation, std::string_view apiVersion);

OperationRequest makeFormRequest(std::string operation, const FormBody& body);

}  // namespace tv::aws
