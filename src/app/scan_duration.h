#pragma once
// The closing line that tells how long the scan took.

#include <chrono>
#include <string>

namespace tv {

// "\nScan completed in N seconds.\n" under a minute, otherwise
// "\nScan completed in M minutes S seconds.\n": whole minutes, and whole seconds modulo 60,
// fractions dropped. There is no hours form, and the words are always plural.
std::string formatScanDuration(std::chrono::steady_clock::duration elapsed);

}  // namespace tv
