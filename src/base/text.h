#pragma once
// Small text helpers shared by the parsers of settings, files and service answers. ASCII only:
// every text they meet (setting names and values, headers, keywords) is ASCII where it matters.

#include <string>
#include <string_view>

namespace tv {

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// Without leading and trailing white space (space, tab, CR, LF, FF, VT).
std::string_view trim(std::string_view text);

}  // namespace tv
