#include "src/launch/launch_pipeline.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/game_process.h"
#include "src/accounts/offline_identity.h"
#include "src/config/config_store.h"
#include "src/config/folder_rules.h"
#include "src/config/instance_dirs.h"
#include "src/config/launcher_dirs.h"
#include "src/config/other_launchers.h"
#include "src/java/java_selection.h"
#include "src/launch/game_watch.h"
#include "vornic-java/required_java_major.h"
#include "vornic-launch/installer/installer.h"
#include "vornic-launch/installer_libraries.h"
#include "vornic-launch/launch/final_arguments.h"
#include "vornic-launch/launch/install_marker.h"
#include "vornic-launch/launch/instance_resolution.h"
#include "vornic-launch/launch/kept_metadata.h"
#include "vornic-launch/launch/launch_alias.h"
#include "vornic-launch/launch/launch_arguments.h"
#include "vornic-launch/launch/launch_natives.h"
#include "vornic-launch/launch/launch_rules.h"
#include "vornic-launch/loader_profile_install.h"
#include "vornic-launch/predownload.h"

namespace quenvar::launch {
namespace {

namespace fs = std::filesystem;
namespace vl = vornic::launch;
namespace loaders = vornic::loaders;
namespace platform = vornic::platform;

using Step = tl::expected<void, std::string>;
template <class T>
using StepResult = tl::expected<T, std::string>;

tl::unexpected<std::string> cancelled() { return tl::unexpected(std::string(kLaunchCancelled)); }

// The game never sees the launcher's own secrets.
const std::vector<std::string> kHiddenFromGame = {"CURSEFORGE_API_KEY", "MICROSOFT_AUTH_CLIENT_ID"};

// Everything the steps pass on to each other.
struct LaunchRun {
  const LaunchEnvironment& env;
  LaunchRequest& request;
  std::stop_token stop;
  fs::path launch_roots;
  vl::LocalLaunchConfig config;
  vl::WarmFlags warm;
  std::uint8_t java_major = 8;
  fs::path java;
  vl::LaunchProfile profile;
  std::optional<loaders::Version> version;
  std::vector<std::string> args;

  const Services& services() const { return *env.services; }
  const std::vector<fs::path>& external_roots() const { return env.services->external_library_roots; }
  void log(const std::string& line) const { env.out(line); }
  void timing(std::string_view step) { request.timer.log(step); }
  void emit(LaunchStage stage, std::optional<std::string> message = std::nullopt) const {
    request.events.emit(stage, std::move(message));
  }
  // A step's answer, unless the launch was cancelled meanwhile: then the step's work is dropped.
  template <class T>
  StepResult<T> raced(StepResult<T> answer) const {
    if (stop.stop_requested()) return cancelled();
    return answer;
  }
};

vl::LaunchDownloadSetup download_setup(const LaunchRun& run) {
  auto setup = vl::launch_download_setup(run.services().downloads, run.services().processes,
                                         run.services().endpoints.neoforge_maven,
                                         run.services().endpoints.maven_central, run.external_roots());
  setup.log = [out = run.env.out](const std::string& line) { out(line); };
  return setup;
}

// 1. The instance folder, its version document, the alias and the loader.
Step build_local_launch_config(LaunchRun& run) {
  if (run.stop.stop_requested()) return cancelled();
  auto dir = resolve_instance_dir(run.request.instance_id);
  if (!dir) return tl::unexpected(dir.error());
  auto roots = vl::launch_roots_dir();
  if (!roots) return tl::unexpected(roots.error().text());
  run.launch_roots = *roots;
  vl::InstanceToResolve target{*dir, run.request.instance_name, std::nullopt, run.launch_roots};
  if (run.request.instance.modpack_id == "prism") {
    if (auto root = prism_root_dir(run.request.config.launcher.prism_root_dir)) {
      target.prism = vl::PrismInstanceFolders{*root, *root / "instances" / sanitize_folder_name(run.request.instance_name)};
    }
  }
  auto config = vl::resolve_local_launch_config(target, run.env.out);
  if (!config) return tl::unexpected(config.error().text());
  run.config = std::move(*config);
  run.log("[LAUNCH] instance=" + run.request.instance_name + " loader=" + std::string(loaders::loader_name(run.config.loader)) +
          " loader_version=" + run.config.loader_version + " mc=" + run.config.game_version +
          " game_dir=" + run.config.game_root.string());
  run.timing("build_local_launch_config");
  return run.raced<void>({});
}

// 2. Warm or cold.
Step decide_warm_start(LaunchRun& run) {
  run.warm = vl::decide_warm_start(run.config, vl::force_install_check_requested(), run.env.out);
  return {};
}

// 3. and 4.
Step choose_java_major(LaunchRun& run) {
  run.java_major = launch_java_major(run.config.version_json_path, run.config.game_version);
  run.emit(LaunchStage::CheckingLoader, "正在检查启动核心与 Java " + std::to_string(run.java_major) + " 环境...");
  return {};
}

StepResult<fs::path> ensure_java(const LaunchRun& run, std::stop_token stop) {
  auto selection = launch_java_selection(run.services().processes, run.services().java_paths,
                                         run.services().downloads, run.services().endpoints,
                                         run.services().config);
  if (!selection) return tl::unexpected(selection.error());
  selection->log = run.env.out;
  auto java = ensure_java_runtime(*selection, run.java_major, stop);
  if (!java) return tl::unexpected(java.error());
  return *java;
}

// The libraries of the version document, fetched before the loader installer needs them.
Step predownload_document_libraries(const LaunchRun& run, std::stop_token stop) {
  std::ifstream in(run.config.version_json_path, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf())) return tl::unexpected("读取实例版本元数据失败: " + std::string(std::strerror(errno)));
  auto doc = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) return tl::unexpected(std::string("解析实例版本元数据失败: invalid JSON"));
  if (!doc.contains("libraries") || !doc["libraries"].is_array()) {
    return tl::unexpected(std::string("实例版本元数据缺少 libraries 字段"));
  }
  const vl::LaunchDownloadSetup setup = download_setup(run);
  auto tasks = vl::collect_profile_library_downloads(doc["libraries"], run.config.game_root / "libraries", "版本库",
                                                    setup.log);
  auto done = vl::predownload_launch_files(tasks, "版本库", false, setup, stop);
  if (!done) return tl::unexpected(done.error());
  return {};
}

// Java and the document's libraries at the same time; the first failure stops the other and is
// the one reported.
StepResult<fs::path> cold_preflight(const LaunchRun& run) {
  std::stop_source both;
  std::stop_callback follow(run.stop, [&both] { both.request_stop(); });
  std::mutex mutex;
  std::optional<std::string> first_failure;
  auto failed = [&](const std::string& error) {
    std::lock_guard lock(mutex);
    if (!first_failure) first_failure = error;
    both.request_stop();
  };
  std::jthread library_branch([&] {
    if (auto libraries = predownload_document_libraries(run, both.get_token()); !libraries) failed(libraries.error());
  });
  auto java = ensure_java(run, both.get_token());
  if (!java) failed(java.error());
  library_branch.join();
  if (run.stop.stop_requested()) return cancelled();
  if (first_failure) return tl::unexpected(*first_failure);
  return java;
}

// 5.
Step prepare_java_and_loader(LaunchRun& run) {
  if (run.warm.warm) {
    auto java = run.raced(ensure_java(run, run.stop));
    if (!java) return tl::unexpected(java.error());
    run.java = *java;
    run.timing("resolve_java_cli_path");
    run.log("[LAUNCH] skip loader/profile/client preflight with warm launch outputs: " + run.config.game_root.string());
    run.timing("skip_loader_preflight_warm_outputs");
    return {};
  }
  run.emit(LaunchStage::CheckingLibraries);
  auto java = run.raced(cold_preflight(run));
  if (!java) return tl::unexpected(java.error());
  run.java = *java;
  run.timing("cold_preflight_parallel_downloads");
  run.timing("cold_preflight_java_ready");
  vl::LoaderInstallEnvironment loader_env{run.services().endpoints, download_setup(run), run.services().processes};
  auto installed = vl::ensure_loader_profile_install(run.config, run.java, loader_env, run.stop);
  if (run.stop.stop_requested()) return cancelled();
  if (!installed) return tl::unexpected(installed.error().message);
  run.timing("ensure_profile_libraries");
  run.timing("ensure_client_install");
  return {};
}

// 6.
Step sign_in(LaunchRun& run) {
  run.emit(LaunchStage::Authenticating);
  const LaunchRequest& r = run.request;
  if (r.account_type == "official") {
    auto blank = [](const std::optional<std::string>& s) {
      return !s || s->find_first_not_of(" \t\r\n\f\v") == std::string::npos;
    };
    if (blank(r.uuid)) return tl::unexpected(std::string("正版账号缺少 UUID，请重新登录"));
    if (blank(r.access_token)) return tl::unexpected(std::string("正版账号登录状态已失效，请重新登录"));
    run.profile = {r.player_name, *r.uuid, r.access_token};
  } else {
    auto identity = offline_identity(r.player_name);
    if (!identity) return tl::unexpected(identity.error());
    run.profile = {identity->username, identity->uuid, std::nullopt};
  }
  run.timing("authenticate_profile");
  return run.raced<void>({});
}

loaders::VersionDescriptor version_descriptor(const LaunchRun& run) {
  loaders::VersionDescriptor d;
  d.name = run.config.version_name;
  d.loader_version = run.config.loader_version;
  d.game_version = run.config.game_version;
  d.game_root = run.config.game_root;
  if (auto dirs = launcher_project_dirs()) d.java_dir = dirs->config_dir / "jre";
  d.loader = run.config.loader;
  return d;
}

// 7. to 10.
Step resolve_metadata(LaunchRun& run) {
  run.emit(LaunchStage::ResolvingMetadata);
  if (run.warm.warm) {
    run.log("[LAUNCH] skip metadata library prefetch with warm launch outputs: " + run.config.game_root.string());
    run.timing("skip_metadata_libraries_warm_outputs");
  } else {
    run.log("[LAUNCH] version metadata libraries already prefetched during cold preflight: " +
            run.config.game_root.string());
    run.timing("skip_metadata_libraries_after_cold_preflight");
  }
  if (run.config.loader == loaders::Loader::NeoForge) {
    if (auto removed = vl::remove_conflicting_asm_libraries(run.config.game_root, run.env.out); !removed) {
      return tl::unexpected(removed.error().text());
    }
    run.timing("remove_conflicting_asm_libraries");
  }
  auto answer = loaders::get_complete_metadata(*run.env.loaders, version_descriptor(run), run.stop);
  if (run.stop.stop_requested()) return cancelled();
  if (!answer && answer.error().kind == loaders::QueryErrorKind::Network && vl::install_marker_valid(run.config)) {
    // An installed instance still launches while the metadata services cannot be reached.
    if (auto kept = vl::read_kept_metadata(run.config)) {
      run.log("[LAUNCH] 元数据服务不可达，使用已保存的启动元数据: " + vl::kept_metadata_path(run.config).string());
      run.version = std::move(*kept);
      run.timing("get_complete_metadata");
      return {};
    }
  }
  if (!answer) return tl::unexpected("获取启动元数据失败: " + answer.error().text());
  const auto* version = std::get_if<loaders::Version>(answer->get());
  if (!version) return tl::unexpected("启动元数据类型异常: " + loaders::debug_text(**answer));
  run.version = *version;
  run.timing("get_complete_metadata");
  return {};
}

// The Forge installer's document folded into the version, so its libraries are installed too.
Step apply_forge_overlay(LaunchRun& run) {
  if (run.config.loader != loaders::Loader::Forge) return {};
  if (auto overlay = vl::apply_forge_overlay(*run.version, run.config, run.env.host, run.services().endpoints.libraries);
      !overlay) {
    return tl::unexpected(overlay.error().text());
  }
  return {};
}

// 11. Built once the game files are in place: the class path names only files that exist, so
// on a first launch the client JAR must be there first.
Step build_arguments(LaunchRun& run) {
  std::set<std::string> excluded;
  {
    std::ifstream in(run.config.version_json_path, std::ios::binary);
    auto doc = nlohmann::ordered_json::parse(in, nullptr, false);
    if (!doc.is_discarded()) excluded = vl::libraries_not_for_host(doc, run.env.host.os_name);
  }
  run.args = vl::build_launch_arguments({*run.version, run.config, run.profile, run.request.account_type,
                                         run.launch_roots, run.external_roots(), run.env.host, excluded});
  run.timing("build_launch_arguments");
  if (vl::launch_preview_requested()) vl::write_launch_preview(run.config, run.args, *run.version, run.env.host, run.env.out);
  return {};
}

// The metadata of a complete install, for a later launch without the metadata services.
void keep_metadata(const LaunchRun& run) {
  if (auto kept = vl::write_kept_metadata(run.config, *run.version); !kept) {
    run.log("[LAUNCH] 保存启动元数据失败: " + kept.error().text());
  }
}

// 12.
Step install_game_files(LaunchRun& run) {
  run.emit(LaunchStage::Installing);
  if (run.warm.fast) {
    run.log("[LAUNCH] trust fast install cache, skip warm install scan: " + run.config.game_root.string());
    run.timing("skip_full_install_fast_cache");
    return {};
  }
  if (!run.warm.force && run.warm.warm) {
    auto scanned = vl::run_warm_install_scan(run.config, *run.version, run.external_roots(), run.env.out);
    if (!scanned) return tl::unexpected(scanned.error().text());
    if (*scanned) {
      keep_metadata(run);
      run.timing("skip_full_install_warm_files");
      return {};
    }
  }
  vl::InstallOptions options;
  options.client = &run.services().downloads;
  auto installed = vl::install_version_files(version_descriptor(run), *run.version, options, run.stop);
  if (run.stop.stop_requested()) return cancelled();
  if (!installed) return tl::unexpected("安装启动依赖失败: " + installed.error().text());
  if (auto marker = vl::write_install_marker(run.config); !marker) return tl::unexpected(marker.error().text());
  keep_metadata(run);
  run.timing("version_install_and_cache_write");
  return {};
}

// 13. and 14.
Step finish_arguments(LaunchRun& run) {
  if (run.stop.stop_requested()) return cancelled();
  run.emit(LaunchStage::StartingProcess);
  std::error_code ec;
  if (!fs::exists(run.java, ec)) {
    return tl::unexpected("Java 路径不存在，请先在启动配置中指定有效的 Java：" + run.java.string());
  }
  if (auto natives = vl::ensure_natives_ready(*run.version, run.config.game_root, run.external_roots(), run.env.out);
      !natives) {
    return tl::unexpected(natives.error().text());
  }
  run.timing("ensure_natives_ready");
  const fs::path& root = run.config.game_root;
  vl::apply_launch_dirs(run.args, vl::launch_run_directory(run.config, run.launch_roots), root / "assets",
                        root / "natives", run.env.out);
  vl::remove_duplicate_game_flags(run.args, run.env.out);
  // A change saved while the launch was preparing counts.
  JavaConfig java = default_java_config();
  if (auto fresh = run.services().config.load()) java = fresh->java;
  vl::apply_jvm_memory(run.args, {java.max_memory_mb, java.auto_memory, java.java_args}, vl::machine_memory_bytes(),
                       run.env.out);
  return {};
}

// 15. to 19.
Step start_game(LaunchRun& run) {
  if (run.stop.stop_requested()) return cancelled();
  std::error_code ec;
  if (!fs::exists(run.java, ec)) {
    return tl::unexpected("启动 Java 进程失败: Java runtime not found at " + run.java.string());
  }
  auto game = platform::GameProcess::start({run.java, run.args, run.config.game_root,
                                            platform::current_environment_without(kHiddenFromGame)});
  if (!game) return tl::unexpected("启动 Java 进程失败: Process spawn error: " + game.error().message);
  if (run.stop.stop_requested()) {
    // Cancelled while the game was being created: it must not run on unwatched.
    (void)game->kill_and_wait();
    return cancelled();
  }
  run.timing("spawn_java_process");

  auto kill = platform::KillSwitch::create();
  if (!kill) {
    (void)game->kill_and_wait();
    return tl::unexpected("启动 Java 进程失败: Process spawn error: " + kill.error().message);
  }
  LaunchSlot& slot = *run.env.slot;
  if (!slot.attach_kill(*run.request.cancel, *kill)) {
    // Cancelled between the check above and here: the canceller found no switch to fire.
    (void)game->kill_and_wait();
    return cancelled();
  }
  run.emit(LaunchStage::Launching);
  slot.clear(*run.request.cancel);
  hand_over_game(std::move(*game), *kill,
                 GameHandOver{run.request.events, run.request.cancel, run.env.slot, run.env.out,
                              run.env.started_delay, run.env.echo});
  return {};
}

}  // namespace

std::uint8_t launch_java_major(const fs::path& version_json_path, std::string_view minecraft_version) {
  std::ifstream in(version_json_path, std::ios::binary);
  auto doc = nlohmann::ordered_json::parse(in, nullptr, false);
  if (!doc.is_discarded() && doc.is_object() && doc.contains("javaVersion") && doc["javaVersion"].is_object()) {
    const auto& major = doc["javaVersion"]["majorVersion"];
    if (major.is_number_unsigned() && major.get<std::uint64_t>() >= 8 && major.get<std::uint64_t>() <= 255) {
      return static_cast<std::uint8_t>(major.get<std::uint64_t>());
    }
  }
  return vornic::java::required_java_major(minecraft_version);
}

tl::expected<void, std::string> run_launch(const LaunchEnvironment& env, LaunchRequest& request) {
  LaunchRun run{env, request, request.cancel->source.get_token()};
  using StepFn = Step (*)(LaunchRun&);
  constexpr StepFn kSteps[] = {
      build_local_launch_config,
      decide_warm_start,
      choose_java_major,
      prepare_java_and_loader,
      sign_in,
      resolve_metadata,
      apply_forge_overlay,
      install_game_files,
      build_arguments,
      finish_arguments,
      start_game,
  };
  for (StepFn step : kSteps) {
    if (auto done = step(run); !done) return done;
  }
  return {};
}

}  // namespace quenvar::launch
