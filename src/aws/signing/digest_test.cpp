/*
 * Checks the SHA-256 and HMAC-SHA256 helpers against fixed hex digests, then runs the HMAC on
 * eight threads at once and compares each thread's result with the one computed on the test's own
 * thread.
 */
#include "aws/signing/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tv::aws {
namespace {

struct HmacCase {
  std::string key;
  std::string data;
  std::string hex;
};

// RFC 4231's test cases 1, 2 and 6 (a key longer than the block is hashed first).
TEST(DigestTest, HmacSha256MatchesTheReferenceVectors) {
  const std::vector<HmacCase> cases = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  // The 20-byte and 4-byte keys are zero-padded to the 64-byte block; the 131-byte key takes the
  // branch that hashes it.
  for (const auto& c : cases) EXPECT_EQ(toHex(hmacSha256(c.key, c.data)), c.hex) << c.data;
}

TEST(DigestTest, Sha256MatchesTheReferenceVectors) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Each thread hashes with a context of its own.
TEST(DigestTest, ThreadsHashSideBySideWithoutMixingTheirInputs) {
  const std::string expected = toHex(hmacSha256("key", "The quick brown fox jumps over the lazy dog"));
  // Sized before the threads start, so the reference each one holds stays valid and no two threads
  // write to the same string.
  std::vector<std::string> got(8);
  std::vector<std::jthread> threads;
  for (auto& result : got) {
    threads.emplace_back([&result] {
      for (int i = 0; i < 200; ++i) result = toHex(hmacSha256("key", "The quick brown fox jumps over the lazy dog"));
    });
  }
  // Destroying a jthread joins it, so the results below are read only after the last write.
  threads.clear();
  EXPECT_EQ(expected, "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  for (const auto& result : got) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace tv::aws
