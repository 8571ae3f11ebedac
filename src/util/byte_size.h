#pragma once
// A size limit as messages show it.

#include <cstddef>
#include <string>

namespace tv {

// "64 KiB", "128 MiB", "1500 bytes": whole binary units where they fit.
std::string formatByteSize(std::size_t bytes);

}  // namespace tv
