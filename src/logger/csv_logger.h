#pragma once
// The CSV run log: one record per Log call, each in the file once the call returns.

#include <memory>
#include <string>

#include "interfaces/logger.h"
#include "base/error.h"

namespace tv {

// Creates `filename` with permission bits 0666 less the process's umask, or empties it when it
// exists, and returns the run log that writes to it. Fails with the open error, as in
// "open aws-tallyvane.csv: permission denied".
Result<std::unique_ptr<Logger>> NewCSVLogger(const std::string& filename);

}  // namespace tv
