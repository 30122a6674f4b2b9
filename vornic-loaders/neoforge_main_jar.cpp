/*
 * Builds a NeoForge instance's launch JAR and version JSON from what the installer left under the
 * game root. When the main version JAR is missing but the client and universal JARs exist,
 * merge_main_jar writes a new main JAR through libzip, with ZipHandle owning each archive: every
 * client entry first, then each universal entry whose name is not yet taken. The chosen JAR and
 * the standard version JSON are then copied to the instance, and the copied JSON is patched and
 * marked. Every failure returns at once as a Result error.
 */
#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "vornic-loaders/launch_files.h"
#include "vornic-loaders/loader_outputs.h"

namespace vornic::loaders {

namespace fs = std::filesystem;

namespace {

struct ZipCloser {
  // zip_discard frees the archive without writing it, so a handle still owned at scope exit leaves
  // its file untouched; after a successful zip_close the handle must be released instead.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string zip_error_text(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

Result<ZipHandle> open_source(const fs::path& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (z == nullptr) {
    // These codes mean the file itself could not be opened or read and pick the first message; any
    // other code, such as ZIP_ER_NOZIP for a file that is not a zip archive, picks the second.
    const bool unreadable = code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT || code == ZIP_ER_MEMORY;
    return fail(ErrorKind::Archive, fmt::format("{} {}: {}", unreadable ? "打开 NeoForge JAR 失败" : "读取 NeoForge JAR 失败",
                                  path.string(), zip_error_text(code)));
  }
  return ZipHandle(z);
}

// The source entry's Unix permission bits when it records them, else 755 for folders and 644 for
// files.
zip_uint32_t unix_attributes(zip_t* source, zip_uint64_t index, bool is_dir) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  mode_t perm = is_dir ? 0755 : 0644;
  // The mode sits in the high 16 bits. For example, stored attributes 0100755 << 16 give perm 0755
  // and a result of (S_IFREG | 0755) << 16; an entry from another system, or one with zero
  // permission bits, falls back to the defaults.
  if (zip_file_get_external_attributes(source, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
      ((attributes >> 16) & 07777) != 0) {
    perm = (attributes >> 16) & 07777;
  }
  return static_cast<zip_uint32_t>((is_dir ? S_IFDIR : S_IFREG) | perm) << 16;
}

// Copies every entry of `source` whose name is not yet in `written` (the first source wins).
Result<void> copy_entries(zip_t* out, zip_t* source, std::set<std::string>& written) {
  const zip_int64_t count = zip_get_num_entries(source, 0);
  if (count < 0) return fail(ErrorKind::Archive, fmt::format("读取 NeoForge JAR 条目失败: {}", zip_error_text(source)));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(source, i, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return fail(ErrorKind::Archive, fmt::format("读取 NeoForge JAR 条目失败: {}", zip_error_text(source)));
    std::string name = raw;
    // Names are compared as raw bytes, so entries clash only when their stored names match
    // exactly; empty names are skipped.
    if (name.empty() || written.contains(name)) continue;
    // A trailing slash or backslash marks a folder, which is written as a folder entry with no
    // data.
    const bool is_dir = name.back() == '/' || name.back() == '\\';
    zip_int64_t added = -1;
    if (is_dir) {
      added = zip_dir_add(out, name.c_str(), ZIP_FL_ENC_GUESS);
      if (added < 0) return fail(ErrorKind::Archive, fmt::format("写入 NeoForge 目录条目失败: {}", zip_error_text(out)));
    } else {
      // The compressed data is taken as it is, so the entry keeps its compression method.
      zip_source_t* data = zip_source_zip(out, source, i, 0, 0, -1);
      if (data == nullptr) return fail(ErrorKind::Archive, fmt::format("读取 NeoForge 条目内容失败: {}", zip_error_text(out)));
      added = zip_file_add(out, name.c_str(), data, ZIP_FL_ENC_GUESS);
      if (added < 0) {
        // The source passes to the archive only when zip_file_add succeeds, so here it still has
        // to be freed.
        zip_source_free(data);
        return fail(ErrorKind::Archive, fmt::format("写入 NeoForge 文件条目失败: {}", zip_error_text(out)));
      }
    }
    zip_file_set_external_attributes(out, static_cast<zip_uint64_t>(added), 0, ZIP_OPSYS_UNIX,
                                     unix_attributes(source, i, is_dir));
    written.insert(std::move(name));
  }
  return {};
}

// The archive is written when it is closed: to a temporary file beside `main_jar`, renamed over
// it only once complete, so a failed merge never leaves a main JAR that later runs trust.
Result<void> merge_main_jar(const fs::path& main_jar, const fs::path& client, const fs::path& universal) {
  // A bare file name has no folder to create.
  if (!main_jar.has_parent_path()) return fail(ErrorKind::Io, "NeoForge 主版本 JAR 路径无效");
  std::error_code ec;
  fs::create_directories(main_jar.parent_path(), ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("创建 NeoForge 版本目录失败: {}", ec.message()));
  // The sources stay open until the archive is closed: their data is read then. Declared first,
  // so an unfinished archive is discarded before them.
  std::vector<ZipHandle> sources;
  int code = 0;
  ZipHandle out(zip_open(main_jar.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!out) return fail(ErrorKind::Io, fmt::format("创建 NeoForge 主版本 JAR 失败: {}", zip_error_text(code)));
  std::set<std::string> written;
  // The client JAR goes first, so its entries win over universal entries of the same name.
  for (const fs::path& path : {client, universal}) {
    auto source = open_source(path);
    // Returning here drops `out` without zip_close, so nothing is written.
    if (!source) return tl::unexpected(std::move(source.error()));
    sources.push_back(std::move(*source));
    if (auto copied = copy_entries(out.get(), sources.back().get(), written); !copied) return copied;
  }
  // On failure `out` still owns the archive and discards it at scope exit.
  if (zip_close(out.get()) != 0) {
    return fail(ErrorKind::Io, fmt::format("完成 NeoForge 主版本 JAR 写入失败: {}", zip_error_text(out.get())));
  }
  out.release();  // closed and freed by zip_close
  return {};
}

}  // namespace

Result<void> build_neoforge_main_jar(const LocalLaunchConfig& ctx) {
  using namespace loader_paths;
  const fs::path main_jar = neoforge_version_jar_path(ctx.game_root, ctx.loader_version);
  const fs::path universal = neoforge_universal_jar_path(ctx.game_root, ctx.loader_version);
  const fs::path client = neoforge_client_jar_path(ctx.game_root, ctx.loader_version);
  std::error_code ec;
  auto exists = [&](const fs::path& p) { return fs::exists(p, ec); };

  // A merge happens only when the main JAR is missing and both parts exist; with one part missing,
  // the part present is used as it is. For example, with no main JAR, a client JAR and no
  // universal JAR, nothing is merged and the client JAR is copied.
  if (!exists(main_jar) && exists(client) && exists(universal)) {
    if (auto merged = merge_main_jar(main_jar, client, universal); !merged) return merged;
  }
  fs::path source;
  if (exists(main_jar)) {
    source = main_jar;
  } else if (exists(client)) {
    source = client;
  } else if (exists(universal)) {
    source = universal;
  } else {
    return fail(ErrorKind::Missing, fmt::format("NeoForge installer 未生成可用的启动 JAR: {}、{} 或 {}", main_jar.string(),
                                  client.string(), universal.string()));
  }
  const fs::path standard_json = neoforge_version_json_path(ctx.game_root, ctx.loader_version);
  // Checked before anything is copied to the instance.
  if (!exists(standard_json)) {
    return fail(ErrorKind::Missing, fmt::format("NeoForge installer 未生成标准版本 JSON: {}", standard_json.string()));
  }
  if (auto copied = refresh_copy(source, instance_jar_path(ctx)); !copied) {
    return fail(ErrorKind::Io, fmt::format("同步 NeoForge 标准版本 JAR 失败: {}", copied.error().message));
  }
  if (auto copied = refresh_copy(standard_json, instance_json_path(ctx)); !copied) {
    return fail(ErrorKind::Io, fmt::format("同步 NeoForge 标准版本 JSON 失败: {}", copied.error().message));
  }
  // Read once for both edits: the JVM arguments first, then the mark.
  const fs::path instance_json = instance_json_path(ctx);
  JsonDocument doc = read_json_file(instance_json);
  if (!doc) return tl::unexpected(alias_document_failure(doc.error()));
  // The mark is applied only after the JVM arguments are patched successfully; a patch failure
  // returns before mark_as_launcher_document runs.
  if (auto patched = patch_alias_version_jvm_args(instance_json, *doc, ctx.version_name); !patched) return patched;
  return mark_as_launcher_document(instance_json, std::move(*doc), ctx, "neoforge", "NeoForge");
}

}  // namespace vornic::loaders
