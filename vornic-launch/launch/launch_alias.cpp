#include "vornic-launch/launch/launch_alias.h"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/text.h"
#include "vornic-launch/launch/internal/file_copy.h"
#include "vornic-launch/launch/internal/json_members.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kAlwaysLinked = {"libraries", "assets", "natives", "versions"};
constexpr std::array<std::string_view, 8> kLinkedWhenPresent = {
    "mods", "config", "defaultconfigs", "kubejs", "resourcepacks", "shaderpacks", "saves", "logs"};

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

bool is_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Number of bytes of the UTF-8 sequence starting with `lead` (1 for anything malformed).
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

std::string slug_of(std::string_view source) {
  std::string slug;
  for (std::size_t i = 0; i < source.size();) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    slug += kept ? static_cast<char>(c) : '-';
    i += c < 0x80 ? 1 : utf8_length(c);  // one "-" per character, not per byte
  }
  const auto first = slug.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

LaunchResult<void> ensure_dir(const fs::path& dir, LaunchErrorKind kind, std::string path_text = {}) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return launch_fail(kind, std::move(path_text), error_text(ec));
  return {};
}

// Same folder once links are resolved; false when either side does not resolve.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  const fs::path ca = fs::canonical(a, ec1);
  const fs::path cb = fs::canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// SipHash-1-3 with a zero key over `bytes`.
std::uint64_t siphash13_zero_key(std::string_view bytes) {
  SipState s;
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (int k = 7; k >= 0; --k) m = (m << 8) | static_cast<unsigned char>(bytes[i + k]);
    s.absorb(m);
  }
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
  for (std::size_t k = 0; k < bytes.size() - whole; ++k) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[whole + k])) << (8 * k);
  }
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

std::string launch_alias_name(std::string_view instance_name, std::string_view document_id) {
  const std::string_view source = core::trim_ascii(document_id).empty() ? instance_name : document_id;
  std::string input;
  input.append(instance_name);
  input.push_back('\xff');
  input.append(source);
  input.push_back('\xff');
  const auto hash = static_cast<std::uint32_t>(siphash13_zero_key(input));
  const std::string slug = slug_of(source);
  return fmt::format("{}-{:08x}", slug.empty() ? "instance" : slug, hash);
}

fs::path launch_roots_dir_under(const fs::path& home) { return home / ".quenvar" / "launch-roots"; }

LaunchResult<fs::path> launch_roots_dir() {
  auto home = platform::home_dir();
  if (!home) return launch_fail(LaunchErrorKind::HomeUnavailable);
  return launch_roots_dir_under(*home);
}

bool is_inside_launch_roots(const fs::path& dir, const fs::path& launch_roots) {
  return core::path_stays_within(fs::absolute(dir), fs::absolute(launch_roots));
}

namespace {

// Removes a symbolic link or a file at `path` (missing: nothing to do). A real directory fails
// with LinkOverRealDirectory. Other failures: LinkRemove with `label` ("{label}失败: {e}").
LaunchResult<void> remove_dir_link(const fs::path& path, std::string_view label) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return {};
  if (fs::is_directory(st)) return launch_fail(LaunchErrorKind::LinkOverRealDirectory, path.string());
  if (!fs::remove(path, ec) && ec) return launch_fail(LaunchErrorKind::LinkRemove, std::string(label), error_text(ec));
  return {};
}

}  // namespace

LaunchResult<void> create_dir_link(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(link, ec);
  if (!ec && fs::exists(st)) {
    if (fs::is_symlink(st) && same_folder(link, target)) return {};
    if (auto removed = remove_dir_link(link, "清理旧启动目录别名"); !removed) return removed;
  }
  fs::create_directories(link.parent_path(), ec);
  if (ec) return launch_fail(LaunchErrorKind::LinkParentCreate, {}, error_text(ec));
  if (auto made = platform::create_symlink(fs::absolute(target), link); !made) {
    return launch_fail(LaunchErrorKind::LinkCreate, link.string(), made.error().message, target.string());
  }
  return {};
}

LaunchResult<LaunchAliasResult> prepare_launch_alias(const fs::path& game_root, const fs::path& version_json_path,
                                                     std::string_view instance_name, const fs::path& launch_roots,
                                                     const platform::LogSink& log, JsonDocuments& documents) {
  const JsonDocument& doc = documents.read(version_json_path);
  if (!doc) {
    return launch_fail(doc.error().unreadable ? LaunchErrorKind::AliasSourceUnreadable
                                              : LaunchErrorKind::AliasSourceInvalid,
                       {}, doc.error().cause);
  }
  const std::string version_name = version_json_path.stem().string();
  if (!core::is_plain_file_name(version_name)) return launch_fail(LaunchErrorKind::VersionFileNameInvalid);
  const fs::path doc_dir = version_json_path.parent_path();
  std::error_code ec;
  if (doc_dir.empty() || !fs::is_directory(doc_dir, ec)) return launch_fail(LaunchErrorKind::VersionPathInvalid);

  if (doc_dir.lexically_normal() == game_root.lexically_normal() && is_ascii(game_root.string()) &&
      is_ascii(version_name)) {
    return LaunchAliasResult{game_root, version_name};
  }

  const std::string alias = launch_alias_name(instance_name, internal::text_member(*doc, "id").value_or(""));
  if (auto made = ensure_dir(launch_roots, LaunchErrorKind::AliasRootCreate); !made) return tl::unexpected(made.error());
  const fs::path root = launch_roots / alias;
  if (!fs::is_directory(root, ec)) {
    if (auto removed = remove_dir_link(root, "清理旧 ASCII 启动目录"); !removed) return tl::unexpected(removed.error());
    if (auto made = ensure_dir(root, LaunchErrorKind::AliasRootCreate); !made) return tl::unexpected(made.error());
  }

  if (auto linked = create_dir_link(root / "runtime", game_root); !linked) return tl::unexpected(linked.error());
  for (std::string_view name : kAlwaysLinked) {
    const fs::path real = game_root / name;
    if (auto made = ensure_dir(real, LaunchErrorKind::RunDirCreate, real.string()); !made) {
      return tl::unexpected(made.error());
    }
    if (auto linked = create_dir_link(root / name, real); !linked) return tl::unexpected(linked.error());
  }
  for (std::string_view name : kLinkedWhenPresent) {
    const fs::path real = game_root / name;
    if (!fs::exists(real, ec)) continue;
    if (auto linked = create_dir_link(root / name, real); !linked) return tl::unexpected(linked.error());
  }

  const fs::path doc_copy = root / (alias + ".json");
  if (internal::copy_is_stale(version_json_path, doc_copy)) {
    if (auto copied = internal::copy_keeping_time(version_json_path, doc_copy); !copied) {
      return launch_fail(LaunchErrorKind::AliasDocumentCopy, {}, copied.error());
    }
  }

  std::vector<fs::path> jar_sources = {game_root / (version_name + ".jar"), doc_dir / (version_name + ".jar")};
  if (auto v = loaders::find_game_arg_value(*doc, "--fml.neoForgeVersion"); v && core::is_plain_file_name(*v)) {
    const fs::path dir = game_root / "libraries" / "net" / "neoforged" / "neoforge" / *v;
    jar_sources.push_back(dir / fmt::format("neoforge-{}-client.jar", *v));
    jar_sources.push_back(dir / fmt::format("neoforge-{}-universal.jar", *v));
    jar_sources.push_back(game_root / "versions" / ("neoforge-" + *v) / fmt::format("neoforge-{}.jar", *v));
  }
  const fs::path jar_copy = root / (alias + ".jar");
  bool found_jar = false;
  for (const fs::path& source : jar_sources) {
    if (!fs::exists(source, ec)) continue;
    found_jar = true;
    if (internal::copy_is_stale(source, jar_copy)) {
      if (auto copied = internal::copy_keeping_time(source, jar_copy); !copied) {
        return launch_fail(LaunchErrorKind::AliasJarCopy, source.string(), copied.error(), jar_copy.string());
      }
    }
    break;
  }
  if (!found_jar && !fs::exists(jar_copy, ec)) {
    log(fmt::format("[LAUNCH] ASCII 版本 JAR 源暂不存在，等待后续安装阶段生成: {}", jar_copy.string()));
  }

  // The copy read once, here after the last use of `doc`, and kept as patched: the launch reads
  // it no more. Patched once for the document's own name (its ignore-list entry), once for the
  // alias name (a copy patched by the NeoForge assembly names its JAR so); both end at
  // "${version_name}".
  const JsonDocument& copied = documents.read(doc_copy);
  if (!copied) return launch_fail(LaunchErrorKind::Message, {}, loaders::alias_document_failure(copied.error()).message);
  nlohmann::ordered_json patched_copy = *copied;
  for (std::string_view name : {std::string_view(version_name), std::string_view(alias)}) {
    if (auto patched = loaders::patch_alias_version_jvm_args(doc_copy, patched_copy, name); !patched) {
      documents.forget(doc_copy);
      return launch_fail(LaunchErrorKind::Message, {}, patched.error().message);
    }
  }
  documents.keep(doc_copy, std::move(patched_copy));
  log(fmt::format("[LAUNCH] 使用 ASCII 启动别名: game_dir={} version_name={}", root.string(), alias));
  return LaunchAliasResult{root, alias};
}

LaunchResult<LaunchAliasResult> prepare_launch_alias(const fs::path& game_root, const fs::path& version_json_path,
                                                     std::string_view instance_name, const fs::path& launch_roots,
                                                     const platform::LogSink& log) {
  JsonDocuments documents;
  return prepare_launch_alias(game_root, version_json_path, instance_name, launch_roots, log, documents);
}

}  // namespace vornic::launch
