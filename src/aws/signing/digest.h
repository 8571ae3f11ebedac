#pragma once
// SHA-256 and HMAC-SHA256 over OpenSSL, as SigV4 needs them.

#include <string>
#include <string_view>

namespace tv::aws {

// Raw 32-byte digests.
std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);

// Lower-case hex of the bytes.
std::string toHex(std::string_view bytes);

inline std::string sha256Hex(std::string_view data) { return toHex(sha256(data)); }

}  // namespace tv::aws
