#pragma once
// The error of a failed file operation, in the system's form: "open aws-tallyvane.csv: permission denied".

#include <string_view>

#include "base/error.h"

namespace tv {

// `op` and `path` with the OS's text for `err`, begun in lower case as the system's messages are.
Error pathError(std::string_view op, std::string_view path, int err);

}  // namespace tv
