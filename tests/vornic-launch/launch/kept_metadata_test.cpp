// The kept copy of a launch's complete metadata reads back exactly as written; a damaged or
// foreign copy is not used.
#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-launch/launch/kept_metadata.h"

namespace vornic::launch {
namespace {

// A launch of version "1.20.1" whose game folder is `root`.
LocalLaunchConfig launch_under(const std::filesystem::path& root) {
  LocalLaunchConfig config;
  config.version_name = "1.20.1";
  config.game_root = root;
  return config;
}

TEST(KeptMetadata, RoundTripsAndRefusesDamagedCopies) {
  fakes::ScopedTempDir dir;
  LocalLaunchConfig config = launch_under(dir.path());

  loaders::Version full;
  full.main_class.main_class = "a.Main";
  full.java_version.major_version = 21;
  full.arguments = {{"--username", "${auth_player_name}"}, std::vector<std::string>{}};  // empty JVM list kept
  full.libraries = {{"g:a:1", "https://l.invalid/a.jar", "g/a/1/a-1.jar", "abc", 12}, {"g:b:1", {}, {}, {}, {}}};
  full.natives = std::vector<loaders::Native>{{"g:n:1:natives-linux", {}, "g/n.jar", {}, 3}};
  full.client = loaders::Client{"client", "https://c.invalid/c.jar", "1.20.1.jar", "def", 99};
  full.assets_index = loaders::AssetIndex{"5", "https://i.invalid/5.json", "123", 40, 1000};
  full.assets = loaders::AssetsFile{{{"icons/a.png", {"0123", 3, "https://o.invalid/01/0123"}}, {"b", {"4567", 1, {}}}}};
  loaders::Version bare;
  bare.main_class.main_class = "b.Main";  // no JVM list, no optional parts

  for (const loaders::Version& v : {full, bare}) {
    ASSERT_TRUE(write_kept_metadata(config, v));
    auto back = read_kept_metadata(config);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
  }

  struct Damage {
    const char* why;
    const char* text;
  };
  for (const Damage d : {Damage{"cut short", "{\"schema\": 1, \"main_class\""}, Damage{"other schema", "{\"schema\": 9}"},
                         Damage{"wrong types", "{\"schema\": 1, \"main_class\": 5}"}}) {
    fakes::write_file(kept_metadata_path(config), d.text);
    EXPECT_FALSE(read_kept_metadata(config)) << d.why;
  }
  config.version_name = "../escape";
  EXPECT_FALSE(write_kept_metadata(config, bare));
}

// The kept copy's bytes (two-space indentation, keys in their order, no final line break), then
// the text of a write that fails: a directory where the copy belongs makes the rename fail.
TEST(KeptMetadata, KeepsItsBytesAndFailureText) {
  fakes::ScopedTempDir dir;
  const LocalLaunchConfig config = launch_under(dir.path());
  const auto file = kept_metadata_path(config);
  loaders::Version v;
  v.main_class.main_class = "b.Main";
  v.arguments.game = {"--名字"};
  auto first = write_kept_metadata(config, v);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(fakes::read_file(file),
            "{\n  \"schema\": 1,\n  \"main_class\": \"b.Main\",\n  \"java_major\": 8,\n  \"game_arguments\": [\n"
            "    \"--名字\"\n  ],\n  \"jvm_arguments\": null,\n  \"libraries\": [],\n  \"mods\": null,\n"
            "  \"natives\": null,\n  \"client\": null,\n  \"assets_index\": null,\n  \"assets\": null\n}");

  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "x");
  auto failed = write_kept_metadata(config, v);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "写入启动缓存标记失败: cannot replace " + file.string() + ": Is a directory");
}

}  // namespace
}  // namespace vornic::launch
