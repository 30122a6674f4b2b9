#pragma once
// Running a loader installer JAR with Java as a child process that the launch's cancel kills.

#include <chrono>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/log_sink.h"
#include "platform/process_launcher.h"
#include "vornic-loaders/error.h"

namespace vornic::loaders {

// The installer's patching can take minutes on a slow machine; past this it is taken as hung.
inline constexpr std::chrono::minutes kInstallerTimeout{30};

struct InstallerCommand {
  std::string_view loader;  // "NeoForge" or "Forge", as the texts name it
  std::string_view flag;    // "--install-client" or "--installClient"
  std::filesystem::path java;
  std::filesystem::path installer;
  std::filesystem::path game_root;
};

// Runs "{java} -jar {installer} {flag} {game root}" with our standard streams and waits, saying
// so on `log` first ("[LAUNCH] 执行 {loader} installer {flag}: {installer} -> {game root}"). A stop
// request kills it ("启动已取消"), and so does `timeout`. Failures: "执行 {loader} installer 失败: {e}"
// (start, time-out), "{loader} installer {flag} 执行失败，Java: {java}" (exit other than 0).
Result<void> run_loader_installer(platform::ProcessLauncher& launcher, const InstallerCommand& command,
                                          std::chrono::milliseconds timeout, const platform::LogSink& log,
                                          std::stop_token stop);

}  // namespace vornic::loaders
