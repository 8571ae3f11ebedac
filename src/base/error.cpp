/*
 * Walks an error's cause chain from the outside in, to join its messages or find the first AWS
 * details.
 */
#include "base/error.h"

namespace tv {

std::string Error::text() const {
  std::string out = message_;
  for (const Error* cause = cause_.get(); cause != nullptr; cause = cause->cause_.get()) {
    out += ": ";
    out += cause->message_;
  }
  return out;
}

const AwsErrorDetails* Error::awsDetails() const noexcept {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->aws_) return &*e->aws_;
  }
  return nullptr;
}

// The view points into details that this Error or its causes own, so it must not outlive them.
std::string_view Error::awsCode() const noexcept {
  const AwsErrorDetails* details = awsDetails();
  return details != nullptr ? std::string_view(details->code) : std::string_view();
}

}  // namespace tv
