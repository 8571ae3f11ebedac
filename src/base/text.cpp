/*
 * Changes case byte by byte and trims white space; trim copies nothing, so its result views the
 * caller's text.
 */
#include "base/text.h"

#include <cctype>

namespace tv {

std::string toLower(std::string_view text) {
  std::string result(text);
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string toUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace tv
