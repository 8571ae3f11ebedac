#pragma once
// Whether the console tables are coloured: decided once, when the program starts, from the
// environment and from whether standard output is a terminal, and only read afterwards.

#include "base/environment.h"

namespace tv {

// Whether output to `fd` should be coloured: not when NO_COLOR holds a non-empty value, not when
// TERM is exactly "dumb", not when `fd` is no terminal (its terminal attributes cannot be read).
bool decideColorOutput(const Environment& env, int fd);

// The run's decision for standard output, taken from the process environment on the first call
// and fixed from then on.
bool colorOutputEnabled();

// Takes the decision; the run driver calls it once at start.
inline void initColorOutput() { (void)colorOutputEnabled(); }

}  // namespace tv
