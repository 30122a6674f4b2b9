#include "vornic-launch/launch/install_marker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <fmt/format.h>

#include "tests/fakes/dead_process.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/vornic-launch/launch/ready_game_root.h"
#include "vornic-launch/launch/kept_metadata.h"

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

// A pipe, a socket or a link to a pipe where a launch reads its marker or its kept metadata (the
// instance's folder is the player's): the read answers at once, as where the file is missing,
// and leaves the special file as it stands. A pipe opened to be read would wait for a writer.
TEST_F(InstallMarkerTest, ASpecialFileAtAReadPlaceIsReadAsNoFile) {
  ASSERT_TRUE(write_install_marker(config_));
  struct Reader {
    const char* name;
    fs::path place;
    std::function<bool()> found;
  };
  const Reader readers[] = {
      {"the marker", install_marker_path(config_), [this] { return install_marker_valid(config_); }},
      {"the kept metadata", kept_metadata_path(config_), [this] { return read_kept_metadata(config_).has_value(); }},
  };
  for (const Reader& r : readers) {
    for (const char kind : {'p', 's', 'l'}) {
      SCOPED_TRACE(fmt::format("{}: {}", r.name, kind));
      std::error_code ec;
      fs::remove(r.place, ec);
      const fs::path special = kind == 'l' ? tmp_ / "elsewhere" : r.place;
      fs::remove(special, ec);
      ASSERT_TRUE(make_special_file(special, kind == 'l' ? 'p' : kind));
      if (kind == 'l') fs::create_symlink(special, r.place);
      auto read = std::async(std::launch::async, r.found);
      // A generous bound, never a timing: a read stuck in the pipe's open is let go by a writer.
      if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on the special file";
        while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
          if (const int fd = ::open(special.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
        }
      }
      EXPECT_FALSE(read.get());
      EXPECT_EQ(fs::symlink_status(r.place).type(), kind == 'l' ? fs::file_type::symlink : fs::symlink_status(special).type());
      fs::remove(r.place, ec);
    }
  }
}

}  // namespace
}  // namespace vornic::launch
