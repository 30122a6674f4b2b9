#include "vornic-packs/install_manifest.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;

// The manifest lists plain files only: a link, a folder or a pipe is refused with the open's
// text, never read through.
TEST(InstallManifest, FileDigestIsOfAPlainFileWithItsTexts) {
  fakes::ScopedTempDir dir;
  fakes::write_file(dir / "f", "abc");
  fs::create_symlink(dir / "f", dir / "link");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string_view name;
    fs::path path;
    std::optional<std::string> error;  // nullopt: the SHA-256 of "abc"
  };
  const Case cases[] = {
      {"plain_file", dir / "f", std::nullopt},
      {"link", dir / "link", "打开文件计算 hash 失败: not a regular file"},
      {"folder", dir / "folder", "打开文件计算 hash 失败: not a regular file"},
      {"pipe", dir / "pipe", "打开文件计算 hash 失败: not a regular file"},
      {"missing", dir / "nope", "打开文件计算 hash 失败: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto digest = sha256_hex_of_file(c.path);
    if (!c.error) {
      ASSERT_TRUE(digest);
      EXPECT_EQ(*digest, core::sha_hex(core::DigestKind::Sha256, "abc"));
    } else {
      ASSERT_FALSE(digest);
      EXPECT_EQ(digest.error().kind, ErrorKind::Io);
      EXPECT_EQ(digest.error().message, *c.error);
    }
  }
}

}  // namespace
}  // namespace vornic::packs
