/*
 * Decides on colour from the environment and a terminal check.
 */
#include "utils/color_output.h"

#include <termios.h>
#include <unistd.h>

namespace tv {

bool decideColorOutput(const Environment& env, int fd) {
  if (env.getNonEmpty("NO_COLOR")) return false;
  if (env.get("TERM") == "dumb") return false;
  termios attributes{};
  return tcgetattr(fd, &attributes) == 0;
}

bool colorOutputEnabled() {
  // The static is initialised once, so later changes to the environment or to standard output have
  // no effect.
  static const bool enabled = decideColorOutput(processEnvironment(), STDOUT_FILENO);
  return enabled;
}

}  // namespace tv
