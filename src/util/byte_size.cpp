/*
 * Shows a byte count in the largest unit, MiB before KiB, that divides it exactly, else in plain
 * bytes; 0 gives "0 bytes".
 */
#include "util/byte_size.h"

#include <fmt/format.h>

namespace tv {

std::string formatByteSize(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = 1024 * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

}  // namespace tv
