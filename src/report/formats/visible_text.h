#pragma once
// Text from the run log made safe to show: line feeds and printable characters stay as they are;
// control characters (escape sequences among them), other invisible characters and bytes that are
// not valid UTF-8 become the backslash escapes that %q quoting uses, such as \x1b or \u202e. So a
// hostile message can neither drive the terminal nor break an HTML page.

#include <string>
#include <string_view>

namespace tv::report {

std::string visibleText(std::string_view text);

// The same with line feeds escaped too (\n), for text that must stay on one line.
std::string visibleLine(std::string_view text);

}  // namespace tv::report
