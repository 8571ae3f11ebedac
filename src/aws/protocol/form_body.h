#pragma once
// The form-encoded body of the awsQuery and ec2 protocols: name=value pairs joined by '&', in the
// order they were added, each name and value percent-encoded as RFC 3986 says (space as %20).

#include <string>
#include <string_view>

namespace tv::aws {

class FormBody {
 public:
  FormBody& add(std::string_view name, std::string_view value);
  const std::string& str() const { return body_; }

 private:
  std::string body_;
};

}  // namespace tv::aws
