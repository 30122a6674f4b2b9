// The configuration's two JSON files, byte for byte: the bytes stored files and other readers rely
// on (indentation, key order, raw UTF-8, a malformed byte replaced, no final line break, the
// mode), and the texts a failed write gives.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/config/app_config.h"
#include "src/config/config_store.h"
#include "src/config/modpack_folder_metadata.h"
#include "tests/src/config/config_test_env.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;
using vornic::fakes::LauncherSandbox;

std::string fixture(const std::string& name) {
  return LauncherSandbox::read(fs::path(QUENVAR_SOURCE_DIR) / "tests/fixtures/config_writes" / name);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A configuration using every record, with non-ASCII text and one malformed byte.
AppConfig full_config() {
  AppConfig c = default_app_config();
  c.launcher.dark_mode = false;
  c.launcher.test_codes = {{"t1", "代码"}};
  c.launcher.pcl2_root_dir = "/opt/启动器";
  c.launcher.curseforge_api_key = "key \"quoted\"\\";
  c.java.jvm_path = "/usr/bin/java";
  c.java.auto_memory = true;
  c.accounts = {Account{"a1", "玩家", std::nullopt, "official", "uuid-1", "token\n1"},
                Account{"a2", "Steve", "avatar.png", "offline", std::nullopt, std::nullopt}};
  c.instances = {Instance{.id = 7,
                          .name = "整合包一",
                          .version = "1.0",
                          .game_version = "1.20.1",
                          .instance_name = "实例\xFF",
                          .modpack_id = "42",
                          .install_state = InstallState::UpdateAvailable,
                          .install_progress = 55,
                          .target_version = "1.1",
                          .last_error = std::nullopt,
                          .partial_failure = InstancePartialFailure{3, "failures.json", 1700000000}}};
  c.modpacks = {Modpack{"42", "整合包一", "icon.png"}};
  c.selected_instance_id = 7;
  c.selected_modpack_id = "42";
  c.selected_account = SelectedAccount{"a1", AccountKind::Official};
  return c;
}

struct Written {
  TextResult<void> result;
  fs::path file;
};

// Each writer of the configuration, run in a sandbox; `expected` turns the fixture into the bytes
// of this run (the sandbox's root and the time differ between runs).
struct Writer {
  std::string name;
  std::function<Written(LauncherSandbox&, ConfigStore&)> write;
  std::string fixture;
  mode_t mode;
  std::function<std::string(std::string, const LauncherSandbox&, const std::string& written)> expected;
};

std::vector<Writer> writers() {
  return {
      {"config.json", [](LauncherSandbox& s, ConfigStore& store) {
         return Written{store.save(full_config()), s.config_file()};
       },
       "config.json", 0600,
       [](std::string text, const LauncherSandbox& s, const std::string&) {
         replace_all(text, "@ROOT@", s.root().string());
         return text;
       }},
      {"group folder metadata", [](LauncherSandbox& s, ConfigStore&) {
         const fs::path folder = s.store() / "整合包 一";
         return Written{write_modpack_folder_metadata(folder, " 42 ", " 整合包\xFF一 ", "icon.png"),
                        modpack_metadata_path(folder)};
       },
       "modpack-metadata.json", 0644,
       [](std::string text, const LauncherSandbox&, const std::string& written) {
         auto doc = nlohmann::json::parse(written, nullptr, false);
         replace_all(text, "@UPDATED_AT@", doc.is_object() ? doc["updated_at"].dump() : "?");
         return text;
       }},
  };
}

TEST(ConfigJsonWrites, WriteTheSameBytesAndMode) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    LauncherSandbox sandbox;
    ConfigStore store{sandbox.root(), {}};
    Written written = w.write(sandbox, store);
    ASSERT_TRUE(written.result.has_value()) << written.result.error();
    const std::string bytes = LauncherSandbox::read(written.file);
    EXPECT_EQ(bytes, w.expected(fixture(w.fixture), sandbox, bytes));
    struct stat st {};
    ASSERT_EQ(::stat(written.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, w.mode);
  }
}

// A directory where the file belongs makes the final rename fail, for root as for anyone; the
// text names the step, then the system's words without the path.
TEST(ConfigJsonWrites, AFailedWriteKeepsItsText) {
  const std::vector<std::string> texts = {"写入配置文件失败: Is a directory", "写入整合包元数据失败: Is a directory"};
  std::vector<Writer> all = writers();
  ASSERT_EQ(all.size(), texts.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    LauncherSandbox sandbox;
    std::vector<std::string> lines;
    ConfigStore store{sandbox.root(), [&](std::string_view line) { lines.emplace_back(line); }};
    // The same run, once to learn the file's place, then again over a directory standing there.
    const fs::path file = all[i].write(sandbox, store).file;
    fs::remove(file);
    fs::create_directories(file / "occupied");
    lines.clear();
    Written written = all[i].write(sandbox, store);
    ASSERT_FALSE(written.result.has_value());
    EXPECT_EQ(written.result.error(), texts[i]);
    EXPECT_TRUE(fs::is_directory(file / "occupied"));
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    if (all[i].name == "config.json") {
      // The store's lines around the write stay: the attempt, then the length before the write.
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "尝试保存配置文件: " + vornic::platform::log_quoted(file.string()));
      EXPECT_EQ(lines[1].rfind("配置内容长度: ", 0), 0u) << lines[1];
    }
  }
}

}  // namespace
}  // namespace quenvar
