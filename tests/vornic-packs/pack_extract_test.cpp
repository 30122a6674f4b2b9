#include "vornic-packs/pack_extract.h"

#include <gtest/gtest.h>

#include "pack_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedTempDir;

// A pack may carry the launcher's own files; a fresh install must not let them land, or a planted
// DLC state could name any file on the machine as its package.
TEST(PackExtract, LeavesOutLauncherStateAndSaysSo) {
  ScopedTempDir dir;
  fakes::write_zip(dir / "pack.zip", {{"mods/a.jar", "a"},
                                      {".quenvar/", ""},
                                      {".quenvar/dlc/evil/state.json", R"({"archive_path":"/etc/passwd"})"},
                                      {".quenvar-download-failures.json", "{}"},
                                      {".update-staging/mods/b.jar", "b"},
                                      {"config/.quenvar-not-state/c.cfg", "c"}});
  fs::path inst = dir / "inst";
  fakes::RecordingLog log;
  auto n = extract_pack_content(dir / "pack.zip", inst, log.sink());
  ASSERT_TRUE(n) << n.error().message;
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(fakes::read_file(inst / "mods/a.jar"), "a");
  EXPECT_EQ(fakes::read_file(inst / "config/.quenvar-not-state/c.cfg"), "c");
  EXPECT_FALSE(fs::exists(inst / ".quenvar"));
  EXPECT_FALSE(fs::exists(inst / ".quenvar-download-failures.json"));
  EXPECT_FALSE(fs::exists(inst / ".update-staging"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[MODPACK] 跳过启动器状态路径: .quenvar",
                                                   "[MODPACK] 跳过启动器状态路径: .quenvar/dlc/evil/state.json",
                                                   "[MODPACK] 跳过启动器状态路径: .quenvar-download-failures.json",
                                                   "[MODPACK] 跳过启动器状态路径: .update-staging/mods/b.jar"}));
}

}  // namespace
}  // namespace vornic::packs
