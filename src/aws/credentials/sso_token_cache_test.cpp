/*
 * Checks the cache file functions on real files below a temporary home directory. SetUp writes one
 * valid token file, and most tests read it, change the access token and write it back, then
 * examine the directory, the file's mode or its bytes. The rest cover a write that cannot succeed
 * and a path that leads to a device.
 */
#include "aws/credentials/sso_token_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "aws/config_test_support.h"

namespace tv::aws {
namespace {

namespace fs = std::filesystem;

// Reads the raw bytes, past the parser, so that a test can show a file was left exactly as it was.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SsoTokenCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache = home.path() / ".aws/sso/cache";
    fs::create_directories(cache);
    path = ssoTokenCachePath(cache.string(), "corp");
    home.write(".aws/sso/cache/" + fs::path(path).filename().string(),
               R"({"accessToken":"old","expiresAt":"2026-12-15T03:00:00Z","startUrl":"https://corp.awsapps.com/start"})");
  }

  // Changes only the access token, so every other member must come back from the document that was
  // read.
  SsoToken refreshed() {
    auto token = readSsoToken(path);
    EXPECT_TRUE(token) << token.error().text();
    token->access_token = "new";
    return *token;
  }

  // Sorted because directory_iterator gives no fixed order. A leftover temporary file would show
  // up as an extra name.
  std::vector<std::string> filesInCache() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempHome home;
  fs::path cache;
  std::string path;
};

TEST_F(SsoTokenCacheTest, WriteBackReplacesTheFileWithAPrivateOneAndLeavesNothingBehind) {
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(writeSsoToken(path, refreshed()));
  auto reread = readSsoToken(path);
  ASSERT_TRUE(reread) << reread.error().text();
  EXPECT_EQ(reread->access_token, "new");
  EXPECT_EQ(reread->document["startUrl"], "https://corp.awsapps.com/start");  // what the file held is kept
  struct stat status{};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The old file was made 0644 just before, so 0600 shows that its mode was not carried over. The
  // mask drops the file type bits from st_mode.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(filesInCache(), std::vector<std::string>{fs::path(path).filename().string()});
}

TEST_F(SsoTokenCacheTest, NeverWritesThroughAPlantedSymlink) {
  // Links where a fixed temporary name would be, and in place of the cache file itself.
  const std::string victim = home.write("victim", "precious");
  fs::create_symlink(victim, path + ".tmp");
  // Saved before the file is removed, so the link's target can hold a valid token: refreshed()
  // still has to read through the link before the write replaces it.
  const std::string token = contentOf(path);
  fs::remove(path);
  const std::string target = home.write("elsewhere.json", token);
  fs::create_symlink(target, path);

  ASSERT_TRUE(writeSsoToken(path, refreshed()));
  EXPECT_EQ(contentOf(victim), "precious");
  EXPECT_EQ(contentOf(target), token);
  EXPECT_FALSE(fs::is_symlink(path));  // the link was replaced, not followed
  EXPECT_NE(contentOf(path).find("\"new\""), std::string::npos);
}

TEST_F(SsoTokenCacheTest, AFailedWriteNamesTheFile) {
  const std::string missing = (cache / "gone" / "token.json").string();
  // refreshed() reads the good file at `path`; only the write goes to the directory that does not
  // exist, where creating the temporary file fails.
  auto written = writeSsoToken(missing, refreshed());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "failed to write the SSO token cache file " + missing + ": No such file or directory");
}

TEST_F(SsoTokenCacheTest, ACacheFileThatIsADeviceEndsInAnError) {
  fs::remove(path);
  // This device never reaches an end of file, so the reader has to turn it down by its type and
  // not by reading it.
  fs::create_symlink("/dev/zero", path);
  auto token = readSsoToken(path);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text(), "the SSO token cache file " + path + " is a character device, not a regular file");
}

}  // namespace
}  // namespace tv::aws
