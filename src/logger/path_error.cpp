/*
 * Turns an errno value into an Error through the generic category's text.
 */
#include "logger/path_error.h"

#include <cctype>
#include <string>
#include <system_error>

namespace tv {

Error pathError(std::string_view op, std::string_view path, int err) {
  std::string text = std::generic_category().message(err);
  // tolower is defined only for unsigned char values, hence the inner cast.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return Error(fmt::format("{} {}: {}", op, path, text));
}

}  // namespace tv
