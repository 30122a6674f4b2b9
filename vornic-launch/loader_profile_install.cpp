/*
 * Installs the NeoForge or Forge loader a launch needs, driving one shared sequence through a
 * Flavour that holds what differs between the two. The sequence stops early when the loader's
 * outputs already exist or when the version document can already be launched directly. Otherwise
 * it brings the installer in line with its published SHA-1, reads the installer's
 * install_profile.json, pre-downloads the libraries listed there, and writes a
 * launcher_profiles.json stub. It then checks the installer's digest again, runs it, and ends with
 * the flavour's sync step. The Flavour's closures read the caller's launch config by reference
 * during the install.
 */
#include "vornic-launch/loader_profile_install.h"

#include <array>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-launch/installer_libraries.h"
#include "vornic-loaders/launch_files.h"
#include "vornic-loaders/loader_outputs.h"
#include "vornic-launch/predownload.h"
#include "vornic-core/json.h"
#include "vornic-loaders/installer_jar.h"
#include "vornic-loaders/zip_entry_text.h"

namespace vornic::launch {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using loaders::Loader;
using loaders::find_game_arg_value;
using loaders::library_artifact;
using loaders::library_file_present;
using loaders::LocalLaunchConfig;
namespace loader_paths = loaders::loader_paths;

namespace {

// Minimal launcher_profiles.json content, written only when the game root has none.
constexpr std::string_view kProfilesStub = R"({"profiles":{},"settings":{},"version":3})";
constexpr std::string_view kCancelled = "启动已取消";

// Every stop seen during the install ends with this one error kind and text.
tl::unexpected<loaders::Error> cancelled() {
  return loaders::fail(loaders::ErrorKind::Cancelled, std::string(kCancelled));
}

// What differs between the NeoForge and the Forge road.
struct Flavour {
  std::string_view loader;        // "NeoForge", "Forge"
  std::string_view flag;          // the installer's client switch
  std::string_view game_arg;      // flag of a directly launchable document
  // Substrings of mainClass that show the document already launches this loader.
  std::vector<std::string_view> main_class_markers;
  std::string_view profile_name;  // how the texts name the profile entry
  // Whether install_profile.json must carry a libraries list: true for NeoForge, false for Forge.
  bool libraries_required;
  fs::path installer;
  std::string url;
  // Closures over the launch config: whether the loader's outputs exist, and the step that
  // finishes them once they do.
  std::function<bool()> outputs_ready;
  std::function<loaders::Result<void>()> sync_outputs;
};

bool is_direct_launchable(const LocalLaunchConfig& ctx, const Flavour& f, const LoaderInstallEnvironment& env) {
  JsonDocuments own;
  // Reads through the environment's shared document cache when one is given, else through a
  // private cache used for this call only.
  const JsonDocument& doc = (env.documents ? *env.documents : own).read(ctx.version_json_path);
  if (!doc || !doc->is_object()) return false;
  std::string main_class;
  if (auto it = doc->find("mainClass"); it != doc->end() && it->is_string()) main_class = it->get<std::string>();
  // A mainClass made only of whitespace counts as absent.
  const bool has_main_class = main_class.find_first_not_of(" \t\r\n") != std::string::npos;
  const bool has_flag = find_game_arg_value(*doc, f.game_arg).has_value();
  bool marked = false;
  for (std::string_view m : f.main_class_markers) marked = marked || main_class.find(m) != std::string::npos;
  // The launch metadata a pack install writes names the loader with the same flag, but beside
  // it lies only a placeholder JAR: the loader is still to be installed.
  auto generated = doc->find("launcherGenerated");
  // With launcherGenerated true and a Forge mainClass containing cpw.mods, the document is still
  // launchable. With launcherGenerated true and no marker, only the game-argument flag named the
  // loader, so the install must run.
  const bool pack_metadata = generated != doc->end() && *generated == true && !marked;
  if (!has_main_class || !(has_flag || marked) || pack_metadata) return false;
  std::error_code ec;
  // The instance JAR and every listed library must also be on disk before the installer is
  // skipped.
  if (!fs::is_regular_file(loader_paths::instance_jar_path(ctx), ec)) return false;
  return direct_launch_libraries_present(*doc, ctx.game_root, env.download.external_library_roots,
                                         env.endpoints.libraries, env.download.log);
}

loaders::Result<ordered_json> read_install_profile(const Flavour& f) {
  const std::array<std::string_view, 1> names{"install_profile.json"};
  auto entries = vornic::loaders::read_zip_entry_texts(f.installer, names);
  if (!entries) {
    // The error text tells a failure to open the installer apart from a failure to read it.
    const bool opening = entries.error().stage == vornic::loaders::ZipOpenError::Stage::OpenFile;
    return loaders::fail(loaders::ErrorKind::Archive, fmt::format("{} {} installer 失败: {}", opening ? "打开" : "读取", f.loader, entries.error().message));
  }
  const vornic::loaders::ZipEntryText& entry = (*entries)[0];
  if (!entry.found) return loaders::fail(loaders::ErrorKind::Archive, fmt::format("读取 {} 失败: entry not found", f.profile_name));
  if (entry.read_error) return loaders::fail(loaders::ErrorKind::Archive, fmt::format("读取 {} 内容失败: {}", f.profile_name, *entry.read_error));
  auto value = vornic::core::json::parse(entry.text);
  if (!value) return loaders::fail(loaders::ErrorKind::Json, fmt::format("解析 {} 失败: {}", f.profile_name, value.error().message));
  return value->to_nlohmann();
}

// Makes the installer file hold what its Maven publishes; gives the digest to check again later.
// Without the published digest nothing is used; a copy from a sibling instance and a download
// are both checked against it before they take the installer's name.
loaders::Result<std::string> fetch_checked_installer(const Flavour& f, const LoaderInstallEnvironment& env,
                                                const LaunchLog& log, std::stop_token stop) {
  const vornic::core::HttpClient* client = env.download.client;
  if (client == nullptr) {
    return loaders::fail(loaders::ErrorKind::Download, "launch download without an HTTP client");
  }
  std::error_code ec;
  const bool cached = fs::exists(f.installer, ec);
  if (!cached) log(fmt::format("[LAUNCH] 预下载 {} installer: {} -> {}", f.loader, f.url, f.installer.string()));
  // The published digest is fetched even when the installer is cached, so a cached file is used
  // only if it still matches.
  auto sha1 = vornic::loaders::fetch_published_sha1(*client, f.url, stop);
  if (!sha1) {
    if (sha1.error().kind == vornic::loaders::QueryErrorKind::Cancelled) return cancelled();
    return loaders::fail(loaders::ErrorKind::Download, fmt::format("获取 {} installer SHA1 失败: {}.sha1", f.loader, f.url));
  }
  if (cached) {
    // A cached file that cannot be read counts as a mismatch and is downloaded again.
    auto matches = vornic::loaders::file_has_sha1(f.installer, *sha1);
    if (matches && *matches) return std::move(*sha1);
  }
  // The record gives no size, only the digest, so the download checks SHA-1 alone.
  auto downloaded = download_launch_file(f.url, f.installer, LaunchFileCheck{std::nullopt, *sha1}, env.download, stop);
  // A failure while a stop was requested reports cancellation instead of the download's text.
  if (!downloaded) return stop.stop_requested() ? cancelled() : loaders::fail(loaders::ErrorKind::Download, downloaded.error().message);
  return std::move(*sha1);
}

loaders::Result<void> install(const LocalLaunchConfig& ctx, const fs::path& java, const Flavour& f,
                         const LoaderInstallEnvironment& env, std::stop_token stop) {
  const LaunchLog log = log_or_silent(env.download.log);
  // When the outputs are already present, only the sync step runs, with no download or installer
  // run.
  if (f.outputs_ready()) return f.sync_outputs();
  if (is_direct_launchable(ctx, f, env)) {
    log(fmt::format("[LAUNCH] skip {} installer because direct launch metadata is ready: {}", f.loader,
                    ctx.version_json_path.string()));
    return {};
  }
  std::error_code ec;
  fs::create_directories(f.installer.parent_path(), ec);
  if (ec) return loaders::fail(loaders::ErrorKind::Io, fmt::format("创建 {} 缓存目录失败: {}", f.loader, ec.message()));

  auto sha1 = fetch_checked_installer(f, env, log, stop);
  if (!sha1) return tl::unexpected(std::move(sha1.error()));
  auto profile = read_install_profile(f);
  if (!profile) return tl::unexpected(std::move(profile.error()));
  // A profile that is not an object is treated as having no libraries list.
  auto libraries = profile->is_object() ? profile->find("libraries") : profile->end();
  const bool has_list = libraries != profile->end() && libraries->is_array();
  if (!has_list && f.libraries_required) return loaders::fail(loaders::ErrorKind::Json, "install_profile.json 缺少 libraries 字段");
  if (has_list) {
    const std::string label = fmt::format("{} installer 库", f.loader);
    // Installer libraries are queued below the game root's libraries folder and fetched before the
    // installer runs, with skip_failures set; an error returned by the call itself still ends the
    // install.
    auto tasks = collect_profile_library_downloads(*libraries, ctx.game_root / "libraries", label, log);
    auto fetched = predownload_launch_files(tasks, label, /*skip_failures=*/true, env.download, stop);
    if (!fetched) return stop.stop_requested() ? cancelled() : loaders::fail(loaders::ErrorKind::Download, fetched.error().message);
  }
  // A stop that arrived during the earlier steps is caught here, before anything more is written.
  if (stop.stop_requested()) return cancelled();
  // The stub goes in before the installer runs; an existing profiles file is kept as it is.
  if (auto stub = write_launcher_profiles_stub(ctx.game_root); !stub) return stub;

  // Outputs are checked again after the predownload; when they now exist, the installer does not
  // run.
  if (!f.outputs_ready()) {
    // The file may have changed since it was fetched: it runs only as the published digest says.
    auto matches = vornic::loaders::file_has_sha1(f.installer, *sha1);
    if (!matches || !*matches) {
      return loaders::fail(loaders::ErrorKind::Installer, fmt::format("{} installer 未通过 SHA1 校验，拒绝执行: {}", f.loader, f.installer.string()));
    }
    auto ran = loaders::run_loader_installer(env.launcher, {f.loader, f.flag, java, f.installer, ctx.game_root},
                                             env.installer_timeout, [&](std::string_view line) { log(std::string(line)); },
                                             stop);
    if (!ran) return ran;
  }
  // Both paths end with the flavour's sync step, whether or not the installer ran.
  return f.sync_outputs();
}

}  // namespace

std::string neoforge_step_installer_url(const vornic::core::ServiceEndpoints& endpoints, std::string_view mc,
                                        std::string_view v) {
  // This is a plain string comparison: "1.20.1" gives
  // {maven}/net/neoforged/forge/1.20.1-{v}/forge-1.20.1-{v}-installer.jar, while "1.20.4" compares
  // greater at its last character and gives
  // {maven}/net/neoforged/neoforge/{v}/neoforge-{v}-installer.jar.
  if (mc <= std::string_view("1.20.1")) {
    return fmt::format("{}/net/neoforged/forge/{}-{}/forge-{}-{}-installer.jar", endpoints.neoforge_maven, mc, v, mc, v);
  }
  return fmt::format("{}/net/neoforged/neoforge/{}/neoforge-{}-installer.jar", endpoints.neoforge_maven, v, v);
}

std::string forge_installer_url(const vornic::core::ServiceEndpoints& endpoints, std::string_view mc,
                                std::string_view v) {
  return fmt::format("{}/net/minecraftforge/forge/{}-{}/forge-{}-{}-installer.jar", endpoints.forge_maven, mc, v, mc, v);
}

bool neoforge_outputs_ready(const LocalLaunchConfig& ctx) {
  // Any other loader counts as ready, so only a NeoForge launch can be held back by this check.
  if (ctx.loader != Loader::NeoForge) return true;
  std::error_code ec;
  // All three files must exist; an error while checking any one of them counts as absent.
  return fs::exists(loader_paths::neoforge_version_jar_path(ctx.game_root, ctx.loader_version), ec) &&
         fs::exists(loader_paths::neoforge_version_json_path(ctx.game_root, ctx.loader_version), ec) &&
         fs::exists(loader_paths::neoforge_client_jar_path(ctx.game_root, ctx.loader_version), ec);
}

bool forge_outputs_ready(const LocalLaunchConfig& ctx) {
  if (ctx.loader != Loader::Forge) return true;
  std::error_code ec;
  return fs::exists(loader_paths::forge_version_json_path(ctx.game_root, ctx.game_version, ctx.loader_version), ec);
}

loaders::Result<void> write_launcher_profiles_stub(const fs::path& game_root) {
  const fs::path path = game_root / "launcher_profiles.json";
  std::error_code ec;
  // An existing file is left as it is, whatever its content.
  if (fs::exists(path, ec)) return {};
  if (auto written = vornic::platform::write_file_atomic(path, kProfilesStub); !written) {
    return loaders::fail(loaders::ErrorKind::Io, fmt::format("创建 launcher_profiles.json 失败: {}", written.error().message));
  }
  return {};
}

bool direct_launch_libraries_present(const ordered_json& doc, const fs::path& game_root,
                                     std::span<const fs::path> external_roots, std::string_view libraries_base,
                                     const LaunchLog& log) {
  auto libraries = doc.is_object() ? doc.find("libraries") : doc.end();
  // Without a libraries array there is nothing to check, which counts as present.
  if (libraries == doc.end() || !libraries->is_array()) return true;
  for (const ordered_json& lib : *libraries) {
    auto artifact = library_artifact(lib, libraries_base);
    // Entries without a resolvable artifact path are not checked.
    if (!artifact || artifact->path.empty()) continue;
    // The first missing library ends the check and is logged with its expected path under the game
    // root.
    if (!library_file_present(game_root, artifact->path, external_roots)) {
      log_or_silent(log)(fmt::format("[LAUNCH] direct launch check missing library: {}/libraries/{}",
                                      game_root.string(), artifact->path));
      return false;
    }
  }
  return true;
}

loaders::Result<void> ensure_loader_profile_install(const LocalLaunchConfig& ctx, const fs::path& java,
                                               const LoaderInstallEnvironment& env, std::stop_token stop) {
  // Other loaders have no install profile to apply and succeed at once.
  if (ctx.loader != Loader::NeoForge && ctx.loader != Loader::Forge) return {};
  // The launch names are checked before any path or address is built from them.
  if (auto names = check_launch_names(ctx); !names) return names;
  const auto& mc = ctx.game_version;
  const auto& v = ctx.loader_version;
  loaders::Result<void> result;
  if (ctx.loader == Loader::NeoForge) {
    // The closures capture ctx by reference and are called only inside install, while ctx is still
    // alive. The NeoForge installer is kept under the game root's .neoforge folder.
    Flavour f{"NeoForge", "--install-client", "--fml.neoForgeVersion", {"BootstrapLauncher"}, "install_profile.json",
              true, ctx.game_root / ".neoforge" / fmt::format("neoforge-{}-installer.jar", v),
              neoforge_step_installer_url(env.endpoints, mc, v), [&] { return neoforge_outputs_ready(ctx); },
              [&] { return build_neoforge_main_jar(ctx); }};
    result = install(ctx, java, f, env, stop);
  } else {
    Flavour f{"Forge", "--installClient", "--fml.forgeVersion", {"cpw.mods", "net.minecraftforge"},
              "Forge install_profile.json", false, loader_paths::forge_installer_path(ctx.game_root, mc, v),
              forge_installer_url(env.endpoints, mc, v), [&] { return forge_outputs_ready(ctx); },
              [&] { return sync_forge_version(ctx); }};
    result = install(ctx, java, f, env, stop);
  }
  return result;
}

}  // namespace vornic::launch
