#include "aws/protocol/form_body.h"

namespace tv::aws {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Every byte but A-Z a-z 0-9 - _ . ~ as %XX with upper-case hex digits.
std::string formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

FormBody& FormBody::add(std::string_view name, std::string_view value) {
  if (!body_.empty()) body_.push_back('&');
  body_ += formEncode(name);
  body_.push_back('=');
  body_ += formEncode(value);
  return *this;
}

}  // namespace tv::aws
