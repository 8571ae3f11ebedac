#pragma once
// Standard output of the run, written through its descriptor: each text is out (or has failed)
// when the call returns, so a progress line without a line feed shows at once, and every failure
// is seen. A reader that went away (`aws-tallyvane | head`) is such a failure: SIGPIPE is ignored
// (app/standard_streams.h), so the write fails with EPIPE.

#include <string_view>

#include "base/error.h"

namespace tv {

// Writes all of `text`. Fails with the system's reason, as in "broken pipe".
Status writeStandardOutput(std::string_view text);

// Output that is lost ends the run: one diagnostic line, "Failed to write standard output: <reason>",
// and exit status 1. Returns when `written` succeeded.
void endRunIfLost(const Status& written);

// writeStandardOutput, then endRunIfLost.
void printOrEndRun(std::string_view text);

}  // namespace tv
