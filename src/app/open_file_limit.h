#pragma once
// Pairs scanned side by side keep a pooled connection per host and concurrent request, plus the
// run log and the standard streams: at 64 pairs that is several hundred descriptors, more than a
// common soft limit of 1024 leaves once threads and TLS are counted. The soft limit is raised to
// the hard one at start, as servers do; a process never needs privileges for that.

#include <sys/resource.h>

namespace tv {

// The soft RLIMIT_NOFILE raised to the hard limit (or to the kernel's cap when the hard limit is
// unlimited). Returns the soft limit in force afterwards; a refusal leaves the limit as it was.
rlim_t raiseOpenFileLimit();

}  // namespace tv
