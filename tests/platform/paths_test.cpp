#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::platform {
namespace {
namespace fs = std::filesystem;
using fakes::mode_of;
using fakes::ScopedEnv;
using fakes::ScopedTempDir;

fs::path user_database_home() { return ::getpwuid(::getuid())->pw_dir; }

TEST(ExecutablePath, SeamReplacesAndRestoresTheRealPath) {
  auto real = executable_path();
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_EQ(real->filename(), "test_platform");

  set_executable_path_for_testing(fs::path("/opt/quenvar/bin/quenvar"));
  EXPECT_EQ(executable_path().value(), fs::path("/opt/quenvar/bin/quenvar"));
  EXPECT_EQ(executable_dir().value(), fs::path("/opt/quenvar/bin"));

  set_executable_path_for_testing(std::nullopt);
  EXPECT_EQ(executable_path().value(), *real);
  EXPECT_EQ(executable_dir().value(), real->parent_path());
}

TEST(HomeDir, UsesAbsoluteHomeElseTheUserDatabase) {
  struct Case {
    std::string_view name;
    std::optional<std::string> home;
    fs::path expected;  // empty: the user database entry
  };
  const Case cases[] = {
      {"absolute HOME", "/home/alice", "/home/alice"},
      {"HOME unset", std::nullopt, {}},
      {"HOME empty", "", {}},
      {"HOME relative", "alice", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv home("HOME", c.home);
    auto dir = home_dir();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(*dir, c.expected.empty() ? user_database_home() : c.expected);
  }
}

TEST(XdgDirs, AbsoluteValueWinsOtherwiseTheHomeFallback) {
  struct Folder {
    const char* variable;
    std::function<Result<fs::path>()> get;
    fs::path below_home;
  };
  const Folder folders[] = {
      {"XDG_DATA_HOME", data_home, ".local/share"},
      {"XDG_CONFIG_HOME", config_home, ".config"},
      {"XDG_CACHE_HOME", cache_home, ".cache"},
  };
  struct Case {
    std::string_view name;
    std::optional<std::string> value;
    bool uses_value;
  };
  const Case cases[] = {
      {"absolute value", "/srv/xdg", true},
      {"unset", std::nullopt, false},
      {"empty", "", false},
      {"relative value ignored", "xdg/dir", false},
      {"dot-relative value ignored", "./xdg", false},
  };
  ScopedEnv home("HOME", "/home/alice");
  for (const auto& f : folders) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.variable) + ": " + std::string(c.name));
      ScopedEnv var(f.variable, c.value);
      auto dir = f.get();
      ASSERT_TRUE(dir) << dir.error().message;
      EXPECT_EQ(*dir, c.uses_value ? fs::path(*c.value) : fs::path("/home/alice") / f.below_home);
    }
  }
}

TEST(RuntimeDir, AbsoluteVariableElsePrivateFolderInTemp) {
  ScopedTempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(runtime_dir().value(), fs::path("/run/user/4242"));
  }
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("run")}) {
    SCOPED_TRACE(value ? "relative" : "unset");
    ScopedEnv runtime("XDG_RUNTIME_DIR", value);
    auto dir = runtime_dir();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(dir->parent_path(), tmp.path());
    EXPECT_EQ(mode_of(*dir), 0700u);
  }
}

// Without an absolute $XDG_RUNTIME_DIR the runtime folder is one of ours in the temporary folder.
TEST(RuntimeDir, InTheTemporaryFolderOnlyAPrivateDirectoryOfOursIsCreatedOrAccepted) {
  struct Case {
    std::string_view name;
    std::function<void(const fs::path& dir, const fs::path& tmp)> prepare;
    bool accepted;
  };
  const Case cases[] = {
      {"created fresh", [](const fs::path&, const fs::path&) {}, true},
      {"existing private dir reused", [](const fs::path& d, const fs::path&) { ::mkdir(d.c_str(), 0700); },
       true},
      {"existing dir open to others",
       [](const fs::path& d, const fs::path&) {
         ::mkdir(d.c_str(), 0700);
         ::chmod(d.c_str(), 0777);
       },
       false},
      {"symlink to a private dir",
       [](const fs::path& d, const fs::path& tmp) {
         ::mkdir((tmp / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(tmp / "elsewhere", d);
       },
       false},
      {"regular file in its place", [](const fs::path& d, const fs::path&) { std::ofstream(d) << "x"; },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    fs::path expected = tmp.path() / ("quenvar-runtime-" + std::to_string(::geteuid()));
    c.prepare(expected, tmp.path());
    auto dir = runtime_dir();
    if (!c.accepted) {
      EXPECT_FALSE(dir) << "accepted " << dir.value();
      continue;
    }
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(*dir, expected);
    EXPECT_EQ(mode_of(*dir), 0700u);
  }
}

}  // namespace
}  // namespace vornic::platform
