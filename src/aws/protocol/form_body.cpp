/*
 * Appends each encoded pair to one string, so str() is complete after every add.
 */
#include "aws/protocol/form_body.h"

#include "aws/http/uri.h"

namespace tv::aws {

FormBody& FormBody::add(std::string_view name, std::string_view value) {
  if (!body_.empty()) body_.push_back('&');
  body_ += percentEncode(name);
  body_.push_back('=');
  body_ += percentEncode(value);
  return *this;
}

}  // namespace tv::aws
