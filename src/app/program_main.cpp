#include "src/app/program_main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "src/bridge/call_key.h"
#include "src/shell/deep_link.h"
#include "src/shell/single_instance.h"
#include "src/app/composition.h"
#include "src/app/startup.h"
#include "src/app/apply_update_mode.h"
#include "src/config/dead_temp_files.h"
#include "src/config/launcher_dirs.h"
#include "src/config/set_aside_folders.h"
#include "src/shell/launcher_assets.h"
#include "src/shell/shell.h"
#include "src/updates/swap_leftovers.h"
#include "vornic-java/java_selection.h"
#include "vornic-java/jre_downloader.h"

namespace quenvar {
namespace {

int shell_failed(const std::string& error) {
  debug_line("[DEBUG] run() 完成");
  error_line("[ERROR] 运行应用失败: " + error);
  return kExitShellFailed;
}

std::string working_dir() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

int program_main(int argc, char** argv) {
  vornic::platform::ignore_sigpipe();
  std::vector<std::string> command_line(argv, argv + argc);
  if (command_line.empty()) command_line.emplace_back("quenvar");  // started with no argv[0]
  if (auto update = parse_update_switch(std::span(command_line).subspan(1))) {
    return run_apply_update_mode(*update);
  }

  debug_line("[DEBUG] 正在启动应用...");
  debug_line("[DEBUG] 正在初始化 Builder...");
  std::string call_key = make_call_key();
  // The real services, made once; commands may still use them at _Exit below, which ends the
  // process before this frame unwinds.
  LauncherServices services;
  auto commands = launcher_command_table(services.services());
  if (!commands) {
    error_line("[ERROR] 注册命令失败: " + commands.error());
    return kExitCommandsFailed;
  }
  auto context = build_context_on_thread(launcher_assets());
  if (!context) {
    error_line(context.error());
    return kExitContextFailed;
  }

  // A later start hands over here, before any window exists.
  auto dir = single_instance_dir(context->identity.identifier);
  if (!dir) return shell_failed(dir.error());
  auto instance = SingleInstance::acquire(*dir, SecondStartMessage{working_dir(), command_line});
  if (!instance) return shell_failed(instance.error());
  if (instance->handed_over) return 0;
  // Only the launcher that stays: deleted instances' folders a failed removal or a killed
  // launcher left on their way out, listed before any command can run and removed beside the
  // window, so a large tree does not hold up the start.
  remove_set_aside_leftovers(services.services().config);
  // Half-written files of killed processes in the launcher's own folders go before any command.
  remove_dead_temp_files(services.services().config);
  if (auto dirs = launcher_project_dirs()) {
    vornic::java::remove_dead_install_leftovers(vornic::java::java_runtimes_dir(dirs->data_dir));
  }
  if (auto self = updates::launcher_file(services.services().environment.appimage)) {
    updates::remove_dead_swap_leftovers(*self, updates::update_backup_path(*self));
  }
  if (!gtk_init_check(&argc, &argv)) return shell_failed("cannot open the display");

  std::shared_ptr<Shell> shell = Shell::create(*context, std::move(call_key), std::move(*commands));
  // No page listens yet; the page reads the link from the current links.
  if (auto link = accepted_deep_link(command_line, context->deep_link_schemes)) {
    shell->deep_links().accept(shell->app(), *link);
  }
  instance->primary->listen([weak = std::weak_ptr<Shell>(shell)](SecondStartMessage message) {
    run_on_main_thread([weak, message = std::move(message)] {
      if (auto s = weak.lock()) s->on_second_instance(message);
    });
  });
  shell->open_main_window();
  shell->write_setup_lines();
  int code = shell->run();

  shell.reset();
  instance->primary.reset();
  // Command threads may still be running: end without running static destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace quenvar
