/*
 * Installs a CurseForge modpack into an instance: it recognises and decodes manifest.json, turns
 * each required file into a download task with an address, hash, size and a unique target under
 * the folder its class picks, and hands these to internal::install_pack_files with callbacks for
 * the overrides folder and the launch metadata. The overrides are walked through PackArchive by
 * list_override_files and write_overrides, and after writing, remove_extracted_overrides clears
 * what the whole-archive extraction left under the overrides folder. Progress runs inside the
 * context's band: the first 10% resolves files, up to 95% downloads, and the rest covers overrides
 * and metadata.
 */
#include "vornic-packs/curseforge_pack.h"

#include "vornic-core/text.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/archive/extract_limits.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/internal/capped_entry.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/pack_archive.h"
#include "vornic-packs/internal/pack_files_route.h"
#include "vornic-packs/resource_download.h"

namespace vornic::packs {

namespace fs = std::filesystem;
using core::json::Value;

namespace {

// Reads an id written under one of three spellings; `name` is how a missing one is reported.
core::json::DecodeResult read_alias(const Value& v, std::initializer_list<std::string_view> keys, std::string_view name,
                                    std::uint32_t& out) {
  // Only one of the spellings may appear: an object holding both "projectID" and "projectId" is
  // refused rather than one being picked.
  const Value* found = nullptr;
  for (const Value::Member& m : v.members()) {
    if (std::find(keys.begin(), keys.end(), m.key) == keys.end()) continue;
    if (found != nullptr) return tl::unexpected(core::json::custom_error(m.value, fmt::format("duplicate field `{}`", name)));
    found = &m.value;
  }
  // The missing-field error is placed at the whole object, since there is no member to point to.
  if (found == nullptr) return tl::unexpected(core::json::custom_error(v, fmt::format("missing field `{}`", name)));
  return core::json::decode_value(*found, out);
}

// Maps `at` percent of the band [s, e] to a progress value; for example s=20, e=80, at=10 gives 20
// + 10*60/100 = 26. An empty or inverted band yields s, and the result never exceeds 100.
std::uint8_t sub_band(std::uint8_t s, std::uint8_t e, unsigned at) {
  if (s >= e) return s;
  return static_cast<std::uint8_t>(std::min(100u, s + at * (e - s) / 100u));
}

std::string extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  // A name with no dot, or whose only dot is its first byte (".jar"), has no extension;
  // "pack.tar.gz" yields "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(name.substr(dot + 1));
}

// `name` cut to `max` bytes keeping its extension, as a mod without ".jar" does not load; the
// whole name is cut where the extension alone fills the limit.
std::string fit_name(std::string_view name, std::size_t max) {
  // For example "verylongname.jar" with max 10: the extension "jar" makes ending 4, so the stem is
  // cut to 6 bytes and ".jar" is put back.
  if (name.size() <= max) return std::string(name);
  const std::string extension = extension_of(name);
  const std::size_t ending = extension.empty() ? 0 : extension.size() + 1;
  if (ending >= max) return platform::cut_name(name, max);
  return platform::cut_name(name.substr(0, name.size() - ending), max - ending) +
         std::string(name.substr(name.size() - ending));
}

// The name limit of the instance's `folder`, or of the instance where the folder is not made yet.
std::size_t folder_name_max(const fs::path& instance_dir, const std::string& folder) {
  // The error-code form means a failed check counts as "not a directory", so the instance's own
  // limit is used.
  std::error_code ec;
  return platform::name_max(fs::is_directory(instance_dir / folder, ec) ? instance_dir / folder : instance_dir);
}

std::string display(const fs::path& p) { return p.string(); }

Result<internal::PackArchive> open_overrides(const fs::path& archive_path) {
  auto archive = internal::PackArchive::open(archive_path);
  // The archive's open failure becomes an Io error naming the archive path.
  if (!archive) {
    return fail(ErrorKind::Io, fmt::format("读取 overrides 目录失败 {}: {}", display(archive_path), archive.error().detail));
  }
  return std::move(*archive);
}

// The writer's failure to place the entry `entry_name`, worded for its stage.
Error override_write_error(const OverrideWriteFailure& f, std::string_view entry_name) {
  if (f.stage == OverrideWriteFailure::Stage::CreateDirectory) {
    return {ErrorKind::Io, fmt::format("创建 overrides 目标父目录失败 {}: {}", display(f.path), f.detail)};
  }
  return {ErrorKind::Io, fmt::format("复制 overrides 文件失败 {} -> {}: {}", entry_name, display(f.path), f.detail)};
}

// Every entry of the overrides folder `folder`, instance-relative, each name read as the whole
// archive's extraction reads it; launcher state is passed over.
Result<internal::OverrideListing> list_override_files(const fs::path& archive_path, const core::PackPath& folder) {
  auto listing = open_overrides(archive_path);
  if (!listing) return tl::unexpected(listing.error());
  internal::OverrideListing out;
  for (;;) {
    auto next = listing->next();
    // A failing next() is a Format error, an empty result ends the walk, an unsafe name is
    // UnsafePath, and an entry outside the folder yields no path and is passed over.
    if (!next) return fail(ErrorKind::Format, fmt::format("读取 overrides 条目失败: {}", next.error()));
    if (!*next) break;
    auto relative = core::read_pack_path_below((*next)->name, folder);
    if (!relative) return fail(ErrorKind::UnsafePath, relative.error().message);
    if (!*relative || core::is_launcher_state_path((*relative)->text())) continue;
    ((*next)->is_directory ? out.folders : out.files).push_back((*relative)->path());
  }
  return out;
}

// Writes the archive's overrides folder through the writer, which was told of its entries
// (list_override_files) before; yields the number of files written. Every entry under the folder
// is listed in `extracted` as the extraction placed it (instance-relative); launcher state is
// passed over.
Result<std::uint64_t> write_overrides(const fs::path& archive_path, const core::PackPath& folder, OverrideWriter& writer,
                                      std::set<std::string>& written, std::vector<std::string>& extracted,
                                      const platform::LogSink& log) {
  auto archive = open_overrides(archive_path);
  if (!archive) return tl::unexpected(archive.error());
  std::uint64_t count = 0;
  internal::InflatedBytes inflated;
  for (;;) {
    auto next = archive->next();
    if (!next) return fail(ErrorKind::Format, fmt::format("读取 overrides 条目失败: {}", next.error()));
    if (!*next) break;
    const internal::PackEntry& entry = **next;
    // For folder "overrides", the entry "overrides/config/a.cfg" gives "config/a.cfg" below it,
    // and `raw` rebuilds "overrides/config/a.cfg".
    auto below = core::read_pack_path_below(entry.name, folder);
    if (!below) return fail(ErrorKind::UnsafePath, below.error().message);
    if (!*below) continue;
    const core::PackPath& relative = **below;
    core::PackPath raw = folder;
    raw.parts.insert(raw.parts.end(), relative.parts.begin(), relative.parts.end());
    // The entry is recorded before the launcher-state check, so skipped state paths are also
    // listed among the extracted ones.
    extracted.push_back(raw.text());
    if (core::is_launcher_state_path(relative.text())) {
      internal::log_line(log, fmt::format("[CURSEFORGE] 跳过启动器状态路径: {}", entry.name));
      continue;
    }
    if (entry.is_directory) {
      if (auto made = writer.make_directory(relative.path()); !made) {
        return fail(ErrorKind::Io, fmt::format("创建 overrides 目标目录失败 {}: {}", display(made.error().path),
                                               made.error().detail));
      }
      continue;
    }
    // One InflatedBytes is passed for every entry of the walk; the size cap is checked before the
    // writer's result, so an oversized entry reports the limit even where the write also failed.
    auto done = writer.write_file(relative.path(), internal::capped_entry_content(*archive, inflated));
    if (inflated.is_over_cap) {
      return fail(ErrorKind::Format,
                  fmt::format("Archive extracted size exceeds limit: {} > {}", inflated.total, core::MAX_EXTRACTED_BYTES));
    }
    if (!done) return tl::unexpected(override_write_error(done.error(), entry.name));
    // A false result means the writer placed nothing, so the file is neither counted nor recorded
    // in `written`.
    if (*done) {
      ++count;
      written.insert(relative.text());
    }
  }
  return count;
}

// Removes the copy of the overrides folder that extracting the archive left in the instance:
// only the entries the archive names (`entries`, as the extraction placed them) and only where
// this run's extraction or merge placed them (a folder such as "saves" may hold the player's own
// files at those names), never a file the overrides put in place, and of the folders only those
// the run's extraction made (`made`), each once it is empty. Nothing is reached through a link,
// at any level.
void remove_extracted_overrides(const fs::path& root, const std::vector<std::string>& entries,
                                const std::set<std::string>& written, const std::string& prefix,
                                const OverrideWriter& writer, const std::set<std::string>& made) {
  for (const std::string& relative : entries) {
    // `written` holds paths relative to the overrides folder, while `entries` holds paths with the
    // folder in front; an entry is kept when its path is also one the overrides wrote.
    if (written.contains(relative) || !writer.placed_by_run(relative)) continue;
    std::error_code ec;
    // symlink_status keeps a link from being followed, and only regular files are removed; a
    // failed check or removal is ignored.
    if (fs::is_regular_file(fs::symlink_status(root / relative, ec))) (void)platform::remove_file_below(root, relative);
  }
  // The overrides folder, what lies in it, and the folders above it.
  const std::string top = prefix.substr(0, prefix.size() - 1);
  std::vector<std::string> deepest_first;
  for (const std::string& folder : made) {
    // For prefix "a/b/" this keeps "a/b", "a/b/c" and "a" (as "a/b/" starts with "a/"), but not
    // "ab".
    if (folder == top || folder.starts_with(prefix) || prefix.starts_with(folder + "/")) deepest_first.push_back(folder);
  }
  // Sorting by depth, most slashes first, removes a child before its parent, so a parent that
  // becomes empty can go too; the stable sort keeps the set's order among equal depths.
  std::stable_sort(deepest_first.begin(), deepest_first.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& folder : deepest_first) (void)platform::remove_empty_dir_below(root, folder);
}

}  // namespace

core::json::DecodeResult decode_value(const Value& v, CurseForgeManifestFile& out) {
  // The array form is read by the record reader, which takes project_id, file_id and required; the
  // object form goes through read_alias for the two ids.
  if (v.kind() == Value::Kind::Array) {
    core::json::RecordReader r(v);
    r.record("CurseForgeManifestFile");
    r.required("project_id", out.project_id);
    r.required("file_id", out.file_id);
    r.optional("required", out.required);
    return r.finish();
  }
  if (v.kind() != Value::Kind::Object) return tl::unexpected(core::json::invalid_type(v, "struct CurseForgeManifestFile"));
  if (auto r = read_alias(v, {"projectID", "projectId", "project_id"}, "project_id", out.project_id); !r) return r;
  if (auto r = read_alias(v, {"fileID", "fileId", "file_id"}, "file_id", out.file_id); !r) return r;
  core::json::RecordReader r(v);
  r.record("CurseForgeManifestFile");
  r.optional("required", out.required);
  return r.finish();
}

void read_record(core::json::RecordReader& r, CurseForgeModLoader& out) {
  r.record("CurseForgeModLoader");
  r.required("id", out.id);
  r.optional("primary", out.primary);
}

void read_record(core::json::RecordReader& r, CurseForgeMinecraft& out) {
  r.record("CurseForgeMinecraft");
  r.required("version", out.version);
  r.optional("modLoaders", out.mod_loaders);
}

void read_record(core::json::RecordReader& r, CurseForgeManifest& out) {
  r.record("CurseForgeManifest");
  r.required("minecraft", out.minecraft);
  r.optional("files", out.files);
  r.optional("overrides", out.overrides);
  r.optional("version", out.version);
}

Result<std::optional<CurseForgeManifest>> parse_curseforge_manifest(std::string_view text) {
  auto doc = core::json::parse(text);
  if (!doc) return fail(ErrorKind::Format, fmt::format("解析 manifest.json 失败: {}", doc.error().message));
  // A document counts as a manifest when "manifestType" is "minecraftModpack" in any letter case,
  // or when it has both "minecraft" and "files"; anything else yields none rather than an error.
  bool is_manifest = false;
  if (doc->kind() == Value::Kind::Object) {
    const Value* type = doc->find("manifestType");
    is_manifest = (type != nullptr && type->kind() == Value::Kind::String && core::ascii_lower(type->as_string()) == "minecraftmodpack") ||
                  (doc->find("minecraft") != nullptr && doc->find("files") != nullptr);
  }
  if (!is_manifest) return std::optional<CurseForgeManifest>();
  CurseForgeManifest manifest;
  // A document that counts as a manifest but fails to decode is a Format error.
  if (auto r = core::json::decode_value(*doc, manifest); !r) {
    return fail(ErrorKind::Format,
                fmt::format("解析 CurseForge manifest.json 失败: {}", core::json::to_error(r.error(), true).message));
  }
  return std::optional<CurseForgeManifest>(std::move(manifest));
}

Result<std::optional<CurseForgeManifest>> read_curseforge_manifest(const fs::path& dir) {
  fs::path file = dir / "manifest.json";
  std::error_code ec;
  // A missing manifest.json, or one that is not a regular file, is "no manifest" rather than an
  // error.
  if (!fs::is_regular_file(file, ec)) return std::optional<CurseForgeManifest>();
  auto text = platform::read_file(file);
  if (!text) return fail(ErrorKind::Io, fmt::format("读取 CurseForge manifest.json 失败: {}", text.error().message));
  return parse_curseforge_manifest(*text);
}

std::optional<std::string> curseforge_overrides_prefix(const CurseForgeManifest& manifest) {
  // A blank or absent overrides name falls back to "overrides"; " config " becomes "config/". An
  // unsafe name or a launcher-state path yields none, and then no overrides are installed.
  std::string folder_name(core::trim_ascii(manifest.overrides.value_or("")));
  if (folder_name.empty()) folder_name = "overrides";
  auto safe = core::read_pack_path(folder_name);
  if (!safe || core::is_launcher_state_path(safe->text())) return std::nullopt;
  return safe->text() + "/";
}

std::string curseforge_folder(std::optional<std::uint32_t> class_id, std::string_view file_name) {
  if (class_id) {
    // Without a known class id the extension decides: ".jar" in any case goes to mods, every other
    // name to resourcepacks.
    switch (*class_id) {
      case 6: return "mods";
      case 12: return "resourcepacks";
      case 17: return "saves";
      case 6552: return "shaderpacks";
      default: break;
    }
  }
  return core::ascii_lower(extension_of(file_name)) == "jar" ? "mods" : "resourcepacks";
}

Result<PackInstallOutcome> install_curseforge_pack_files(PackInstallContext& ctx, const CurseForgeManifest& manifest,
                                                         const fs::path& archive, const CurseForgeApi& api,
                                                         const core::HttpClient& download_client) {
  std::vector<CurseForgeManifestFile> required;
  for (const auto& f : manifest.files) {
    // Only files marked required are installed.
    if (f.required) required.push_back(f);
  }
  const std::size_t n = required.size();
  // For a band of 10 to 60: resolving runs 10 to 15, downloading 15 to 57 (10 + 95*50/100, rounded
  // down), and finishing 57 to 60.
  const std::uint8_t resolve_start = sub_band(ctx.band_start, ctx.band_end, 0);
  const std::uint8_t resolve_end = sub_band(ctx.band_start, ctx.band_end, 10);
  const std::uint8_t download_start = sub_band(ctx.band_start, ctx.band_end, 10);
  const std::uint8_t download_end = sub_band(ctx.band_start, ctx.band_end, 95);
  const std::uint8_t finish_start = sub_band(ctx.band_start, ctx.band_end, 95);
  const std::uint8_t finish_end = sub_band(ctx.band_start, ctx.band_end, 100);

  auto emit = [&](std::uint64_t done, std::optional<std::uint64_t> total, std::uint8_t progress, std::string message) {
    return emit_modpack_download_progress(ctx.events,
                                          ctx.texts.payload("extracting", done, total, progress, std::move(message)));
  };
  if (auto s = emit(0, std::nullopt, resolve_start, fmt::format("解析 CurseForge manifest：{} 个资源文件", n)); !s) {
    return tl::unexpected(s.error());
  }

  std::map<std::uint32_t, std::optional<std::uint32_t>> class_cache;
  std::set<std::string> used;
  std::vector<PackFileTask> tasks;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& f = required[i];
    // Inside the loop n is at least 1, so the division is defined; i=3, n=10 gives p=30, which
    // with resolving at 10 to 15 emits 10 + 30*5/100 = 11.
    auto p = static_cast<unsigned>(std::min<std::size_t>(100, i * 100 / n));
    std::uint8_t at = static_cast<std::uint8_t>(resolve_start + p * (resolve_end - resolve_start) / 100);
    if (auto s = emit(i, n, at, fmt::format("解析 CurseForge 文件 {}/{}：{}:{}", i + 1, n, f.project_id, f.file_id)); !s) {
      return tl::unexpected(s.error());
    }
    // A failed file lookup or address resolution ends the whole install with that error.
    auto info = api.fetch_file_info(f.project_id, f.file_id);
    if (!info) return tl::unexpected(info.error());
    auto url = api.resolve_file_url(*info, f.project_id, f.file_id);
    if (!url) return tl::unexpected(url.error());
    std::string name(core::trim_ascii(info->file_name));
    // A file with a blank name is named "projectid-fileid" before sanitising.
    if (name.empty()) name = fmt::format("{}-{}", f.project_id, f.file_id);
    name = sanitize_file_name(name);

    std::optional<std::uint32_t> class_id = info->class_id;
    // The project's class is asked for once per project; a failed lookup is cached as none too, so
    // the file falls back on its extension without asking again.
    if (!class_id) {
      auto cached = class_cache.find(f.project_id);
      if (cached == class_cache.end()) {
        auto project = api.fetch_project_info(f.project_id);
        std::optional<std::uint32_t> found;
        if (project) {
          found = project->class_id;
        } else {
          internal::log_line(ctx.log, fmt::format("[CURSEFORGE] 获取项目 {} 类型失败，将按文件扩展名决定安装目录：{}", f.project_id,
                                        project.error().message));
        }
        cached = class_cache.emplace(f.project_id, found).first;
      }
      class_id = cached->second;
    }
    std::string folder = curseforge_folder(class_id, name);
    // A taken name gets the file id in front; should that be taken too (the same file listed
    // three times), a counter keeps two downloads from ever sharing one target. Each name is cut
    // to the folder's limit before it is checked, so the name checked is the name stored.
    const std::size_t max = folder_name_max(ctx.instance_dir, folder);
    // Names are compared lowercased and with the folder, so "Mods/A.jar" and "mods/a.jar" collide.
    auto is_taken = [&](const std::string& candidate) { return used.contains(core::ascii_lower(folder + "/" + candidate)); };
    std::string chosen = fit_name(name, max);
    // For example, "a.jar" of file 123 already taken becomes "123-a.jar", and if that is taken
    // too, "123-2-a.jar", then "123-3-a.jar".
    if (is_taken(chosen)) chosen = fit_name(fmt::format("{}-{}", f.file_id, name), max);
    for (int k = 2; is_taken(chosen); ++k) chosen = fit_name(fmt::format("{}-{}-{}", f.file_id, k, name), max);
    used.insert(core::ascii_lower(folder + "/" + chosen));

    MrpackFile file;
    file.path = folder + "/" + chosen;
    // A hash is attached only when the file lists a SHA-1.
    if (auto sha1 = info->sha1()) file.hashes["sha1"] = *sha1;
    file.downloads = {*url};
    file.file_size = info->file_length;
    // An unknown length adds nothing to the total, and the task's last flag records whether the
    // size was known.
    total = saturating_add(total, info->file_length.value_or(0));
    tasks.push_back(PackFileTask{std::move(file), {}, info->file_length.has_value()});
  }
  for (auto& t : tasks) {
    // Each path is checked as a pack path before it is joined to the instance directory; a refused
    // path ends the install as UnsafePath.
    auto relative = core::read_pack_path(t.file.path);
    if (!relative) return fail(ErrorKind::UnsafePath, relative.error().message);
    t.target = ctx.instance_dir / relative->path();
  }

  internal::PackFilesRoute route;
  route.tasks = std::move(tasks);
  route.total_bytes = total;
  route.download_start = download_start;
  route.download_end = download_end;
  route.overrides_at = finish_start;
  route.done_at = finish_end;
  route.queue_closed_text = "CurseForge 下载队列已关闭";
  route.overrides_message = "正在展开 CurseForge overrides 并写入启动元数据";
  route.done_message = "CurseForge 资源安装完成";
  const std::optional<std::string> overrides_prefix = curseforge_overrides_prefix(manifest);
  std::optional<core::PackPath> overrides_folder;
  // The prefix is parsed back into a path that the listing and writing walks compare entry names
  // against.
  if (overrides_prefix) overrides_folder = core::read_pack_path(*overrides_prefix).value();
  // The callbacks capture locals by reference, so they must not be called after this function
  // returns; without an overrides folder the listing is empty and nothing is written.
  route.list_overrides = [&]() -> Result<internal::OverrideListing> {
    if (!overrides_folder) return internal::OverrideListing{};
    return list_override_files(archive, *overrides_folder);
  };
  // The writer's refusal of an override file, worded as the failure to place it.
  route.override_refusal_text = [&](const PrepareFailure& refused) {
    // The refused path is relative to the overrides folder, so the prefix is put back to name the
    // archive entry.
    return override_write_error(refused.failure, overrides_prefix.value_or("") + refused.relative.generic_string()).message;
  };
  route.write_overrides = [&](OverrideWriter& writer, std::set<std::string>& written) -> Result<std::uint64_t> {
    if (!overrides_folder) return 0;
    std::vector<std::string> extracted;
    auto copied = write_overrides(archive, *overrides_folder, writer, written, extracted, ctx.log);
    if (!copied) return tl::unexpected(copied.error());
    // The folders that count as made by this run come from the context's extracted_folders.
    remove_extracted_overrides(ctx.instance_dir, extracted, written, *overrides_prefix, writer, ctx.extracted_folders);
    return *copied;
  };
  route.write_launch_metadata = [&] { return write_curseforge_launch_metadata(ctx.instance_dir, manifest.minecraft); };
  auto out = internal::install_pack_files(ctx, download_client, std::move(route));
  if (!out) return tl::unexpected(out.error());
  // A blank manifest version leaves the outcome's version name as install_pack_files set it.
  if (manifest.version && !core::trim_ascii(*manifest.version).empty()) out->version_name = manifest.version;
  return out;
}

}  // namespace vornic::packs
