/*
 * Starts a loader installer JAR under Java as a child process and waits for it, turning a start
 * failure, a time-out, a cancel and a failing exit into loader errors.
 */
#include "vornic-loaders/installer_run.h"

#include <fmt/format.h>

#include "vornic-core/child_environment.h"

namespace vornic::loaders {

Result<void> run_loader_installer(platform::ProcessLauncher& launcher, const InstallerCommand& command,
                                          std::chrono::milliseconds timeout, const platform::LogSink& log,
                                          std::stop_token stop) {
  log(fmt::format("[LAUNCH] 执行 {} installer {}: {} -> {}", command.loader, command.flag,
                                  command.installer.string(), command.game_root.string()));
  vornic::platform::ProcessSpec invocation;
  invocation.program = command.java;
  invocation.args = {"-jar", command.installer.string(), std::string(command.flag), command.game_root.string()};
  invocation.env = core::child_environment();
  auto process = launcher.spawn(std::move(invocation));
  if (!process) return fail(ErrorKind::Installer, fmt::format("执行 {} installer 失败: {}", command.loader, process.error().message));

  // wait_for gives no status both on time-out and on a stop request; the child is then killed and
  // waited on before the stop token tells the two causes apart.
  auto status = (*process)->wait_for(timeout, stop);
  if (!status) {
    (*process)->kill();
    (*process)->wait();
    if (stop.stop_requested()) return fail(ErrorKind::Cancelled, "启动已取消");
    // The limit is shown in whole minutes, truncated: a 90-second timeout shows as 1.
    return fail(ErrorKind::Installer, fmt::format("执行 {} installer 失败: 超过 {} 分钟仍未结束", command.loader,
                                  std::chrono::duration_cast<std::chrono::minutes>(timeout).count()));
  }
  if (!status->success()) {
    return fail(ErrorKind::Installer, 
        fmt::format("{} installer {} 执行失败，Java: {}", command.loader, command.flag, command.java.string()));
  }
  return {};
}

}  // namespace vornic::loaders
