#pragma once
// The run logs as a page sent to someone else names them: each by its file name, without the
// directory it was read from (which says something of the machine it was read on), joined by ", ".
// "standard input" stays as it is.

#include <string>
#include <vector>

namespace tv::report {

std::string fileNamesWithoutDirectory(const std::vector<std::string>& sources);

}  // namespace tv::report
