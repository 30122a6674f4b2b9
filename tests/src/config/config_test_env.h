#pragma once
// A throw-away launcher installation for configuration tests: a temporary root that stands for
// the executable's directory, and a temporary home for the XDG folders.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/paths.h"

namespace vornic::fakes {

namespace fs = std::filesystem;

class LauncherSandbox {
 public:
  LauncherSandbox() {
    char tmpl[] = "/tmp/quenvar-config-test-XXXXXX";
    base_ = fs::path(::mkdtemp(tmpl));
    root_ = base_ / "launcher";
    home_ = base_ / "home";
    fs::create_directories(root_);
    fs::create_directories(home_);
    platform::set_executable_path_for_testing(root_ / "quenvar");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
  }
  ~LauncherSandbox() {
    platform::set_executable_path_for_testing(std::nullopt);
    std::error_code ec;
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(base_, ec);
  }
  LauncherSandbox(const LauncherSandbox&) = delete;
  LauncherSandbox& operator=(const LauncherSandbox&) = delete;

  const fs::path& base() const { return base_; }
  const fs::path& root() const { return root_; }
  const fs::path& home() const { return home_; }
  fs::path store() const { return root_ / ".modpacks"; }
  fs::path config_file() const { return root_ / "config.json"; }

  static void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // An instance folder that passes the completeness check (JARs under "libraries" and "versions").
  static void make_complete_instance(const fs::path& dir) {
    write(dir / "libraries/a/lib.jar", "x");
    write(dir / "versions/1.20.1/1.20.1.jar", "x");
  }
  // An instance folder with game content but no library JARs.
  static void make_incomplete_instance(const fs::path& dir) {
    write(dir / "versions/1.20.1/1.20.1.jar", "x");
  }

 private:
  fs::path base_, root_, home_;
};

// A minimal valid document with the given instances and groups (JSON array texts); `extra`
// adds top-level members (,"key":value).
// `launcher_extra` adds members to the launcher settings ("key":value,).
inline std::string config_text(std::string_view instances = "[]", std::string_view modpacks = "[]",
                               std::string_view extra = "", std::string_view launcher_extra = "") {
  std::string text = R"({"launcher":{)" + std::string(launcher_extra) +
                     R"("auto_check_update":true,"show_announcements_on_startup":true,)"
                     R"("dark_mode":true,"animations_enabled":true},)"
                     R"("java":{"jvm_path":"java","max_memory_mb":2048,"java_args":""},)"
                     R"("accounts":[],"selected_account":{"type":"offline"},"instances":)";
  text += instances;
  text += R"(,"modpacks":)";
  text += modpacks;
  text += extra;
  text += "}";
  return text;
}

}  // namespace vornic::fakes
