/*
 * Wraps a decoder's error with the service id and operation name, keeping the original as cause.
 */
#include "aws/services/service_call.h"

namespace tv::aws {

Error decodeFailure(const ServiceInfo& service, const std::string& operation, Error cause) {
  return Error::wrap(std::move(cause), "operation error {}: {}, failed to decode response", service.service_id,
                     operation);
}

}  // namespace tv::aws
