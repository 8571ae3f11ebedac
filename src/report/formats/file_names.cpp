/*
 * Cuts each source after its last slash and joins the results; a source without a slash, or with
 * nothing after it, is kept whole.
 */
#include "report/formats/file_names.h"

namespace tv::report {

std::string fileNamesWithoutDirectory(const std::vector<std::string>& sources) {
  std::string names;
  for (const std::string& source : sources) {
    const std::size_t slash = source.find_last_of('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(source) : std::string_view(source).substr(slash + 1);
    if (!names.empty()) names += ", ";
    names += name.empty() ? std::string_view(source) : name;
  }
  return names;
}

}  // namespace tv::report
