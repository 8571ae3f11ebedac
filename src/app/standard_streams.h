#pragma once
// Makes the run safe from the standard streams it was started with.
//
// A descriptor 0, 1 or 2 that is closed at start would be taken by the next file the run opens,
// the run log among them, and console text would land in it: each closed one is opened on
// /dev/null before anything else. A reader that goes away (`aws-tallyvane | head -1`) would kill
// the run with SIGPIPE at its next write to standard output: the signal is ignored, so that write
// fails like any other, and the run goes on as its rules for standard output say.

#include "util/error.h"

namespace tv {

// Opens every closed standard descriptor on /dev/null and ignores SIGPIPE. Fails only when
// /dev/null cannot be opened or SIGPIPE cannot be ignored.
Status guardStandardStreams();

}  // namespace tv
