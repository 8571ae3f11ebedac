// SHA-256 through OpenSSL's EVP interface with the algorithm fetched once and a digest context
// kept per thread: OpenSSL 3's one-shot calls (SHA256, HMAC) look the algorithm up in the
// provider tables on every call, which costs more than hashing the few hundred bytes SigV4
// hashes. HMAC is built on it as RFC 2104 defines it (two hashes over the padded key).

#include "aws/signing/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace tv::aws {

namespace {

constexpr std::size_t kHmacBlock = 64;  // SHA-256's block size

const EVP_MD* sha256Algorithm() {
  static const EVP_MD* const algorithm = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return algorithm;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

EVP_MD_CTX* threadContext() {
  thread_local std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  return context.get();
}

// The digest of the parts one after the other, into `out` (SHA256_DIGEST_LENGTH bytes).
void digestInto(std::initializer_list<std::string_view> parts, unsigned char* out) {
  EVP_MD_CTX* context = threadContext();
  EVP_DigestInit_ex2(context, sha256Algorithm(), nullptr);
  for (std::string_view part : parts) EVP_DigestUpdate(context, part.data(), part.size());
  EVP_DigestFinal_ex(context, out, nullptr);
}

std::string_view bytesOf(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  digestInto({data}, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, kHmacBlock> block{};
  if (key.size() > kHmacBlock)
    digestInto({key}, block.data());
  else
    std::memcpy(block.data(), key.data(), key.size());
  std::array<unsigned char, kHmacBlock> inner{};
  std::array<unsigned char, kHmacBlock> outer{};
  for (std::size_t i = 0; i < kHmacBlock; ++i) {
    inner[i] = block[i] ^ 0x36;
    outer[i] = block[i] ^ 0x5c;
  }
  std::array<unsigned char, SHA256_DIGEST_LENGTH> innerDigest{};
  digestInto({bytesOf(inner.data(), inner.size()), data}, innerDigest.data());
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  digestInto({bytesOf(outer.data(), outer.size()), bytesOf(innerDigest.data(), innerDigest.size())},
             reinterpret_cast<unsigned char*>(out.data()));
  // The padded key stands for the secret (or a key derived from it).
  OPENSSL_cleanse(block.data(), block.size());
  OPENSSL_cleanse(inner.data(), inner.size());
  OPENSSL_cleanse(outer.data(), outer.size());
  return out;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHex[c >> 4];
    out[2 * i + 1] = kHex[c & 0xF];
  }
  return out;
}

}  // namespace tv::aws
