#include "vornic-launch/launch/install_marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/fakes/dead_process.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/vornic-launch/launch/ready_game_root.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// The two files a launch writes in its cache folder.
struct Writer {
  const char* name;
  std::function<LaunchResult<void>(const LocalLaunchConfig&)> write;
};
const Writer kWriters[] = {
    {"marker", write_install_marker},
    {"mark", mark_install_started},
};

class InstallMarkerTest : public ::testing::Test {
 protected:
  ScopedTempDir tmp_;
  LocalLaunchConfig config_ = ready_game_root(tmp_.path());
};

TEST_F(InstallMarkerTest, ContentNamesDocumentStateAndVersions) {
  struct stat st {};
  ASSERT_EQ(::stat(config_.version_json_path.c_str(), &st), 0);
  const long long ms = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  auto content = install_marker_content(config_);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "schema=2\nversion=1.20.1\nmetadata_len=15\nmetadata_modified_ms=" + std::to_string(ms) +
                          "\nloader=Vanilla\nloader_version=\nmc=1.20.1\n");
  EXPECT_EQ(install_marker_path(config_), tmp_ / ".launcher-cache" / "1.20.1.install-ok");
}

// The mark stands from the install's start until its marker is written.
TEST_F(InstallMarkerTest, TheMarkOfAnInstallStandsUntilItsMarker) {
  EXPECT_EQ(unfinished_install_mark(config_), std::nullopt);
  ASSERT_TRUE(mark_install_started(config_));
  EXPECT_EQ(unfinished_install_mark(config_), tmp_ / ".launcher-cache" / "1.20.1.install-started");
  ASSERT_TRUE(write_install_marker(config_));
  EXPECT_TRUE(install_marker_valid(config_));
  EXPECT_EQ(unfinished_install_mark(config_), std::nullopt);
}

// A version name is the files' name: one that could climb out of the folder writes nothing,
// anywhere, and a marker is never read under it.
TEST_F(InstallMarkerTest, AVersionNameThatIsNoFileNameWritesAndTrustsNothing) {
  config_.version_name = "../escape";
  for (const Writer& c : kWriters) {
    SCOPED_TRACE(c.name);
    auto written = c.write(config_);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "写入启动缓存标记失败: invalid version name: ../escape");
    EXPECT_FALSE(fs::exists(tmp_ / ".launcher-cache"));
  }
  // A marker the name would point at, outside the folder, is not trusted.
  write_file(tmp_ / "escape.install-ok", *install_marker_content(config_));
  EXPECT_FALSE(install_marker_valid(config_));
}

TEST_F(InstallMarkerTest, WriteFailuresNameTheirStep) {
  fs::remove(config_.version_json_path);
  auto no_doc = write_install_marker(config_);
  ASSERT_FALSE(no_doc);
  EXPECT_TRUE(no_doc.error().text().starts_with("读取版本元数据状态失败: "));

  write_file(tmp_ / "blocked", "x");
  config_.game_root = tmp_ / "blocked";  // a file where the game root's folder should be
  auto no_dir = write_install_marker(config_);
  ASSERT_FALSE(no_dir);
  EXPECT_TRUE(no_dir.error().text().starts_with("创建启动缓存目录失败: "));
  auto no_mark = mark_install_started(config_);
  ASSERT_FALSE(no_mark);
  EXPECT_TRUE(no_mark.error().text().starts_with("创建启动缓存目录失败: "));
}

// A launch killed while writing a mark or a marker leaves its temporary file; the next write of
// either takes those of dead processes, and nothing a live one or anyone else holds there.
TEST_F(InstallMarkerTest, TheNextWriteTakesWhatAKilledWriteLeft) {
  const fs::path cache = tmp_ / ".launcher-cache";
  for (const Writer& c : kWriters) {
    SCOPED_TRACE(c.name);
    const fs::path dead = cache / ("1.20.1.install-started.download-" + dead_process_id() + "-1.tmp");
    const fs::path live = cache / ("1.20.1.install-ok.download-" + std::to_string(::getpid()) + "-2.tmp");
    const fs::path other = cache / "notes.tmp";
    for (const fs::path& p : {dead, live, other}) write_file(p, "partial");
    ASSERT_TRUE(c.write(config_));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
  }
}

}  // namespace
}  // namespace vornic::launch
