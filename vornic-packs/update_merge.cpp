#include "vornic-packs/update_merge.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/json.h"
#include "vornic-core/sha.h"
#include "vornic-core/text.h"
#include "vornic-core/archive/zip_extract.h"
#include "vornic-packs/curseforge_pack.h"
#include "vornic-packs/launch_metadata.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {
namespace fs = std::filesystem;

namespace {

std::string lower_trimmed(std::string_view s) { return core::ascii_lower(core::trim_ascii(s)); }

bool is_regular_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

std::string merge_failure_text(const OverrideWriteFailure& f, const std::string& relative) {
  if (f.stage == OverrideWriteFailure::Stage::CreateDirectory) return "创建目录失败: " + f.detail;
  return fmt::format("复制更新文件失败 {}: {}", relative, f.detail);
}

// Staged regular files, relative to the staging root, never following links.
Result<void> walk_staging_files(const fs::path& dir, const fs::path& root, std::vector<std::string>& out) {
  auto names = platform::list_dir_sorted(dir);
  if (!names) {
    return fail(ErrorKind::Io, fmt::format("读取 staging 目录失败 {}: {}", dir.string(), names.error().message));
  }
  for (const auto& name : *names) {
    fs::path p = dir / name;
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      if (auto r = walk_staging_files(p, root, out); !r) return r;
    } else if (fs::is_regular_file(st)) {
      out.push_back(p.lexically_relative(root).generic_string());
    }
  }
  return {};
}

OverrideContent file_content(const fs::path& source) {
  return [source](const std::function<bool(std::span<const std::byte>)>& write) -> tl::expected<void, std::string> {
    std::ifstream in(source, std::ios::binary);
    if (!in) return tl::unexpected(std::string("cannot open staged file"));
    std::array<char, 65536> buf{};
    while (in) {
      in.read(buf.data(), buf.size());
      auto n = in.gcount();
      if (n <= 0) break;
      if (!write(std::as_bytes(std::span(buf.data(), static_cast<std::size_t>(n))))) break;
    }
    if (in.bad()) return tl::unexpected(std::string("cannot read staged file"));
    return {};
  };
}

// Whether a pack file replaces what lies at `target`. `listed` is the digest the last manifest
// recorded for the path (none when it was not listed).
bool should_copy_update_file(ModpackUpdateStrategy strategy, const fs::path& target,
                             const std::optional<std::string>& listed) {
  switch (strategy) {
    case ModpackUpdateStrategy::Overwrite:
      return true;
    case ModpackUpdateStrategy::Conservative: {
      std::error_code ec;
      return !fs::exists(fs::symlink_status(target, ec));
    }
    case ModpackUpdateStrategy::Balanced:
      if (!listed) return true;
      return is_regular_no_follow(target) && internal::plain_file_sha256(target) == *listed;
  }
  return false;
}

}  // namespace

ModpackUpdateStrategy parse_update_strategy(std::optional<std::string_view> text) {
  if (!text) return ModpackUpdateStrategy::Balanced;
  std::string t = lower_trimmed(*text);
  if (t == "conservative") return ModpackUpdateStrategy::Conservative;
  if (t == "overwrite") return ModpackUpdateStrategy::Overwrite;
  return ModpackUpdateStrategy::Balanced;
}


UpdateMerge::UpdateMerge(fs::path instance_dir, ModpackUpdateStrategy strategy, UpdatePlacementSeam before_placing,
                         platform::LogSink log)
    : root_(std::move(instance_dir)),
      strategy_(strategy),
      record_(root_),
      before_placing_(std::move(before_placing)),
      log_(std::move(log)),
      direct_(root_) {
  if (auto old = read_install_manifest(root_)) old_ = std::move(*old);
  std::vector<std::string> kept_as_players;
  auto with_record = with_recorded_changes(&kept_as_players);
  folded_ = with_record != old_;
  old_ = std::move(with_record);
  for (const std::string& rel : kept_as_players) {
    internal::log_line(log_, fmt::format("[MODPACK] 保留玩家的文件（此整合包上次更新被中断）: {}",
                                         platform::log_quoted(rel)));
  }
  // A document the route deletes is in the record before it goes, so a killed update's
  // successor still removes its loader's folders.
  documents_before_ = record_.documents();
  for (auto& [id, folders] : generated_documents()) {
    record_.note_document(id, folders);
    documents_before_.insert_or_assign(id, std::move(folders));
  }
}

std::map<std::string, std::string> UpdateMerge::with_recorded_changes(std::vector<std::string>* kept_as_players) const {
  std::map<std::string, std::string> files = old_;
  for (const auto& [rel, before] : record_.before()) {
    if (core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) continue;
    auto now = internal::plain_file_sha256(root_ / rel);
    auto placed = record_.placed(rel);
    if (placed && now == placed) {
      files[rel] = std::move(*placed);  // the pack's, as the killed update left it
    } else if (now != before) {
      // Neither the pack's new bytes nor what stood there: the player's change since, listed at a
      // digest the file does not have, so the strategy keeps it as it keeps any changed file. An
      // earlier release noted no placement, so its placed bytes cannot be told from the player's.
      files[rel] = placed ? *placed : before ? *before : std::string(kNoFileDigest);
      if (!record_.notes_placement(rel) && kept_as_players) kept_as_players->push_back(rel);
    }
  }
  for (const std::string& rel : record_.removed()) {
    auto listed = files.find(rel);
    if (listed == files.end()) continue;
    // Removed by the pack, not deleted by the player: a version that ships it again places it.
    // Other bytes there now than the listed ones or those the update was removing are the
    // player's, put there since: no longer the pack's, as after the update unkilled.
    auto now = internal::plain_file_sha256(root_ / rel);
    if (now != listed->second && (!now || now != record_.removed_held(rel))) files.erase(listed);
  }
  return files;
}

tl::expected<void, OverrideWriteFailure> UpdateMerge::make_directory(const fs::path& relative) {
  if (core::is_preserved_user_path(relative.generic_string() + "/")) return {};
  return direct_.make_directory(relative);
}

tl::expected<void, PrepareFailure> UpdateMerge::prepare(const std::vector<fs::path>& relatives) {
  std::vector<std::string> placing;
  for (const auto& relative : relatives) {
    std::string rel = relative.generic_string();
    if (decided_.contains(rel)) continue;
    bool place = will_place(rel);
    if (place) placing.push_back(rel);
    decided_.emplace(std::move(rel), place);
  }
  // Every file is judged before anything moves: a refusal leaves the instance as it was.
  for (const std::string& rel : placing) {
    if (auto refused = plan_the_way(rel)) return tl::unexpected(std::move(*refused));
  }
  auto committed = record_.commit();
  if (!committed) return tl::unexpected(PrepareFailure{{}, {OverrideWriteFailure::Stage::WriteFile, root_, committed.error().message}});
  return {};
}

tl::expected<bool, PrepareFailure> UpdateMerge::decision(const std::string& rel) {
  if (!decided_.contains(rel)) {
    if (auto prepared = prepare(std::vector<fs::path>{fs::path(rel)}); !prepared) return tl::unexpected(prepared.error());
  }
  auto decided = decided_.find(rel);
  bool place = decided->second;
  decided_.erase(decided);
  return place;
}

bool UpdateMerge::will_place(const std::string& rel) {
  if (!takes(rel)) return false;
  record_.note(rel);
  return true;
}

std::optional<std::string> UpdateMerge::why_it_stays(const std::string& rel) const {
  if (core::is_preserved_user_path(rel)) return "是玩家保留的路径";
  if (core::is_launcher_state_path(rel)) return "是启动器的文件";
  auto listed = old_.find(rel);
  if (listed == old_.end()) return "不是整合包列出的文件";
  if (pack_files_.contains(rel)) return "是新版本仍包含的文件";
  if (strategy_ == ModpackUpdateStrategy::Balanced && internal::plain_file_sha256(root_ / rel) != listed->second) {
    return "是玩家改动过的文件";
  }
  if (strategy_ == ModpackUpdateStrategy::Conservative) return "不会被保守更新删除";
  return std::nullopt;
}

std::optional<PrepareFailure> UpdateMerge::plan_the_way(const std::string& rel) {
  const fs::path relative(rel);
  std::error_code ec;
  // On the way: each folder above the file.
  fs::path at;
  for (const fs::path& part : relative.parent_path()) {
    at /= part;
    const std::string key = at.generic_string();
    if (clearing_files_.contains(key)) return std::nullopt;  // goes first; nothing stands below it
    auto st = fs::symlink_status(root_ / at, ec);
    if (st.type() == fs::file_type::not_found) return std::nullopt;
    if (fs::is_directory(st)) continue;
    std::optional<std::string> why = fs::is_regular_file(st) ? why_it_stays(key) : std::optional<std::string>("是链接或特殊文件");
    if (!why) {
      clearing_files_.insert(key);
      return std::nullopt;
    }
    return PrepareFailure{relative, {OverrideWriteFailure::Stage::CreateDirectory, root_ / at,
                                     fmt::format("{} 挡在 {} 的路径上: 它{}", platform::log_quoted(key),
                                                 platform::log_quoted(rel), *why)}};
  }
  // At its place: a folder, which goes only with everything in it.
  if (clearing_folders_.contains(rel) || !fs::is_directory(fs::symlink_status(root_ / relative, ec))) return std::nullopt;
  std::vector<std::string> files;
  std::vector<std::string> folders{rel};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto names = platform::list_dir_sorted(root_ / folders[i]);
    std::optional<std::string> refusal;
    std::string inner;
    if (!names) {
      inner = folders[i];
      refusal = "无法读取: " + names.error().message;
    }
    for (const std::string& name : names ? *names : std::vector<std::string>{}) {
      inner = folders[i] + "/" + name;
      auto st = fs::symlink_status(root_ / inner, ec);
      if (fs::is_directory(st)) {
        if (core::is_preserved_user_path(inner + "/")) {
          refusal = "是玩家保留的路径";
          break;
        }
        folders.push_back(inner);
        continue;
      }
      refusal = fs::is_regular_file(st) ? why_it_stays(inner) : std::optional<std::string>("是链接或特殊文件");
      if (refusal) break;
      files.push_back(inner);
    }
    if (refusal) {
      return PrepareFailure{relative, {OverrideWriteFailure::Stage::CreateFile, root_ / relative,
                                       fmt::format("{} 处是目录: 其中 {} {}", platform::log_quoted(rel),
                                                   platform::log_quoted(inner), *refusal)}};
    }
  }
  clearing_files_.insert(files.begin(), files.end());
  clearing_folders_.insert(folders.begin(), folders.end());
  return std::nullopt;
}

Result<void> UpdateMerge::clear_the_way() {
  if (clearing_files_.empty() && clearing_folders_.empty()) return {};
  if (auto removed = remove_recorded(clearing_files_); !removed) return removed;
  std::vector<std::string> deepest_first(clearing_folders_.rbegin(), clearing_folders_.rend());
  std::stable_sort(deepest_first.begin(), deepest_first.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& rel : deepest_first) {
    std::error_code ec;
    fs::remove(root_ / rel, ec);  // empty by now; one that is not stays, and the placement says why
  }
  clearing_files_.clear();
  clearing_folders_.clear();
  return {};
}

bool UpdateMerge::takes(const std::string& rel) {
  if (core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) return false;
  pack_files_.insert(rel);
  if (strategy_ == ModpackUpdateStrategy::Conservative) {
    // Copies only where nothing stands: a file on the way is something standing there too.
    std::error_code ec;
    fs::path at;
    for (const fs::path& part : fs::path(rel)) {
      at /= part;
      auto st = fs::symlink_status(root_ / at, ec);
      if (st.type() == fs::file_type::not_found) return true;
      const bool is_place = at.generic_string() == rel;
      if (is_place ? fs::is_directory(st) : !fs::is_directory(st)) {
        internal::log_line(log_, fmt::format("[MODPACK] 保守更新跳过 {}: {} {}", platform::log_quoted(rel),
                                             platform::log_quoted(at.generic_string()),
                                             is_place ? "处是目录" : "挡在它的路径上"));
        return false;
      }
      if (is_place) return false;
    }
    return false;
  }
  auto listed = old_.find(rel);
  std::optional<std::string> listed_hash =
      listed == old_.end() ? std::nullopt : std::optional<std::string>(listed->second);
  return should_copy_update_file(strategy_, root_ / rel, listed_hash);
}

void UpdateMerge::note_copied(std::string rel) {
  copied_.insert(std::move(rel));
  ++changes_;
}

tl::expected<bool, OverrideWriteFailure> UpdateMerge::write_file(const fs::path& relative,
                                                                 const OverrideContent& content) {
  std::string rel = relative.generic_string();
  auto place = decision(rel);
  if (!place) return tl::unexpected(place.error().failure);
  if (!*place) return false;
  if (auto cleared = clear_the_way(); !cleared) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, cleared.error().message});
  }
  if (auto committed = record_.commit(); !committed) {
    return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, committed.error().message});
  }
  if (before_placing_) before_placing_(UpdateStep::Write, rel);
  // The digest of the bytes is recorded once they are all written, before they take the path.
  const OverrideContent recorded = [&](const std::function<bool(std::span<const std::byte>)>& write)
      -> tl::expected<void, std::string> {
    core::Hasher hasher(core::DigestKind::Sha256);
    bool whole = true;
    auto read = content([&](std::span<const std::byte> chunk) {
      hasher.update(chunk);
      whole = write(chunk);
      return whole;
    });
    if (!read || !whole) return read;
    if (auto placed = record_.place(rel, hasher.hex()); !placed) return tl::unexpected(placed.error().message);
    if (before_placing_) before_placing_(UpdateStep::Rename, rel);
    return {};
  };
  auto written = direct_.write_file(relative, recorded);
  if (!written) return tl::unexpected(written.error());
  note_copied(std::move(rel));
  return true;
}

bool UpdateMerge::accepts_download(const fs::path& relative) {
  std::string rel = relative.generic_string();
  auto place = decision(rel);
  if (!place) {
    if (!record_failure_) record_failure_ = place.error().failure.detail;
    return false;
  }
  if (!*place) return false;
  // Installers prepare their downloads first, which wrote the record already.
  if (auto committed = clear_the_way().and_then([&] { return record_.commit(); }); !committed) {
    if (!record_failure_) record_failure_ = committed.error().message;
    return false;
  }
  note_copied(std::move(rel));
  return true;
}

tl::expected<void, std::string> UpdateMerge::placing_download(const fs::path& relative, const fs::path& temporary) {
  std::string rel = relative.generic_string();
  auto digest = sha256_hex_of_file(temporary);
  if (!digest) return tl::unexpected(digest.error().message);
  std::lock_guard lock(placing_);
  if (auto placed = record_.place(rel, *digest); !placed) return tl::unexpected(placed.error().message);
  if (before_placing_) before_placing_(UpdateStep::Rename, rel);
  return {};
}

bool UpdateMerge::placed_by_run(const fs::path& relative) const { return copied_.contains(relative.generic_string()); }

Result<std::uint64_t> UpdateMerge::merge_archive(const fs::path& archive) {
  if (auto staged = stage_archive(archive); !staged) return tl::unexpected(staged.error());
  return place_staged();
}

Result<void> UpdateMerge::stage_archive(const fs::path& archive) {
  fs::path staging = root_ / core::kUpdateStagingName;
  std::error_code ec;
  staged_.clear();
  staged_curseforge_manifest_.reset();
  if (fs::exists(fs::symlink_status(staging, ec))) {
    if (auto r = platform::remove_all_no_follow(staging); !r) {
      return fail(ErrorKind::Io, "清理旧 staging 目录失败: " + r.error().message);
    }
  }
  fs::create_directory(staging, ec);
  if (ec) return fail(ErrorKind::Io, "创建 staging 目录失败: " + ec.message());
  auto extracted = core::extract_zip_safely(archive, staging);
  if (!extracted) return fail(ErrorKind::Io, extracted.error().message);
  std::vector<std::string> staged;
  if (auto w = walk_staging_files(staging, staging, staged); !w) return tl::unexpected(w.error());
  // Read before anything is noted or placed: a manifest that does not decode fails the update
  // as it fails a fresh install, with the instance as it was.
  auto manifest = read_curseforge_manifest(staging);
  if (!manifest) return tl::unexpected(manifest.error());
  staged_curseforge_manifest_ = std::move(*manifest);
  if (staged_curseforge_manifest_) {
    // The CurseForge route writes these files where they belong; a copy of the folder is no
    // file of the pack.
    if (auto prefix = curseforge_overrides_prefix(*staged_curseforge_manifest_)) {
      std::erase_if(staged, [&](const std::string& rel) { return rel.starts_with(*prefix); });
    }
  }
  if (auto prepared = prepare(std::vector<fs::path>(staged.begin(), staged.end())); !prepared) {
    const PrepareFailure& refused = prepared.error();
    if (refused.relative.empty()) return fail(ErrorKind::Io, refused.failure.detail);
    return fail(ErrorKind::Io, merge_failure_text(refused.failure, refused.relative.generic_string()));
  }
  staged_ = std::move(staged);
  return {};
}

Result<std::uint64_t> UpdateMerge::place_staged() {
  const fs::path staging = root_ / core::kUpdateStagingName;
  std::uint64_t before = changes_;
  std::vector<std::string> staged = std::move(staged_);
  staged_.clear();
  for (const auto& rel : staged) {
    auto written = write_file(fs::path(rel), file_content(staging / rel));
    if (!written) return fail(ErrorKind::Io, merge_failure_text(written.error(), rel));
  }
  (void)platform::remove_all_no_follow(staging);
  return changes_ - before;
}

void UpdateMerge::add_pack_files(const std::set<std::string>& relative_paths) {
  for (const auto& p : relative_paths) {
    if (!core::is_preserved_user_path(p) && !core::is_launcher_state_path(p)) pack_files_.insert(p);
  }
}

template <typename Paths>
Result<void> UpdateMerge::remove_recorded(const Paths& relatives) {
  // Recorded before the first goes: a removal the next update finds missing is the pack's.
  for (const std::string& rel : relatives) record_.note_removal(rel);
  if (auto committed = record_.commit(); !committed) return tl::unexpected(committed.error());
  for (const std::string& rel : relatives) {
    if (before_placing_) before_placing_(UpdateStep::Remove, rel);
    std::error_code ec;
    fs::remove(root_ / rel, ec);
    ++changes_;
  }
  return {};
}

Result<void> UpdateMerge::remove_dropped_files() {
  if (strategy_ == ModpackUpdateStrategy::Conservative) return {};
  std::vector<std::string> dropped;
  for (const auto& [rel, hash] : old_) {
    if (pack_files_.contains(rel) || core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) continue;
    fs::path target = root_ / rel;
    if (!is_regular_no_follow(target)) continue;
    if (strategy_ == ModpackUpdateStrategy::Balanced && internal::plain_file_sha256(target) != hash) continue;
    dropped.push_back(rel);
  }
  if (auto removed = remove_recorded(dropped); !removed) return removed;
  for (const std::string& rel : dropped) remove_emptied_folders(rel);
  return {};
}

void UpdateMerge::remove_emptied_folders(const std::string& relative) const {
  for (fs::path folder = fs::path(relative).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    const std::string key = folder.generic_string();
    if (core::is_preserved_user_path(key + "/") || core::is_launcher_state_path(key)) return;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root_ / folder, ec))) return;
    if (!fs::remove(root_ / folder, ec)) return;  // not empty: it holds something of someone's
  }
}

Result<std::uint64_t> UpdateMerge::finish(const std::string& version, std::uint64_t now_secs) {
  if (record_failure_) return fail(ErrorKind::Io, *record_failure_);
  if (auto removed = remove_dropped_files(); !removed) return tl::unexpected(removed.error());
  remove_replaced_loader_versions(documents_before_);
  InstallManifest m{version, now_secs, {}};
  for (const auto& rel : pack_files_) {
    fs::path target = root_ / rel;
    if (!is_regular_no_follow(target)) {
      // Left missing: the player deleted it, and it stays deleted under the next update too.
      if (auto listed = old_.find(rel); listed != old_.end() && !copied_.contains(rel)) m.files.push_back({rel, listed->second});
      continue;
    }
    if (auto h = sha256_hex_of_file(target)) m.files.push_back({rel, *h});
  }
  if (auto w = hand_over(m); !w) return tl::unexpected(w.error());
  if (before_placing_) before_placing_(UpdateStep::Finish, std::string(kUpdateJournalName));
  record_.drop();
  return changes_;
}

Result<void> UpdateMerge::hand_over(const InstallManifest& manifest) {
  return write_install_manifest(root_, manifest, [&](std::string_view text) -> Result<void> {
    if (auto noted = record_.hand_over(core::sha_hex(core::DigestKind::Sha256, text)); !noted) return noted;
    if (before_placing_) before_placing_(UpdateStep::Finish, std::string(core::kInstallManifestName));
    return {};
  });
}

void UpdateMerge::record_partial(const std::string& version, std::uint64_t now_secs) {
  remove_replaced_loader_versions(documents_before_);
  // A file the run noted and then did not replace (a download that failed) is not the pack's.
  std::map<std::string, std::string> files = with_recorded_changes();
  if (files == old_ && !folded_) {  // nothing changed: the last manifest still tells the truth
    record_.drop();
    return;
  }
  InstallManifest m{version, now_secs, {}};
  for (auto& [rel, hash] : files) m.files.push_back({rel, hash});
  if (hand_over(m)) record_.drop();
}

std::map<std::string, std::vector<std::string>> UpdateMerge::generated_documents() const {
  std::map<std::string, std::vector<std::string>> docs;
  auto names = platform::list_dir_sorted(root_);
  if (!names) return docs;
  auto text_of = [](const core::json::Value& doc, std::string_view key) {
    const core::json::Value* v = doc.find(key);
    return v != nullptr && v->kind() == core::json::Value::Kind::String ? v->as_string() : std::string();
  };
  for (const auto& name : *names) {
    if (!name.ends_with(".json") || !is_regular_no_follow(root_ / name)) continue;
    auto text = platform::read_file(root_ / name);
    if (!text) continue;
    auto parsed = core::json::parse(*text);
    if (!parsed || parsed->kind() != core::json::Value::Kind::Object) continue;
    const core::json::Value* flag = parsed->find("launcherGenerated");
    if (flag == nullptr || flag->kind() != core::json::Value::Kind::Bool || !flag->as_bool()) continue;
    std::string id = name.substr(0, name.size() - 5);
    std::string loader = text_of(*parsed, "launcherLoader");
    std::string version = text_of(*parsed, "launcherLoaderVersion");
    std::string game = text_of(*parsed, "launcherMinecraftVersion");
    std::vector<std::string> folders{id};
    // The names the loader installers give their version documents.
    if (!version.empty()) {
      if (loader == "neoforge") folders.push_back("neoforge-" + version);
      if (loader == "forge") folders.push_back(game + "-forge-" + version);
      if (loader == "fabric") folders.push_back("fabric-loader-" + version + "-" + game);
      if (loader == "quilt") folders.push_back("quilt-loader-" + version + "-" + game);
    }
    docs[id] = std::move(folders);
  }
  return docs;
}

void UpdateMerge::remove_replaced_loader_versions(const std::map<std::string, std::vector<std::string>>& before) const {
  auto now = generated_documents();
  for (const auto& [id, folders] : before) {
    if (now.contains(id)) continue;
    for (const auto& folder_name : folders) {
      if (!check_document_id(folder_name)) continue;  // one plain name, never a path
      fs::path folder = root_ / "versions" / folder_name;
      std::error_code ec;
      if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
      if (before_placing_) before_placing_(UpdateStep::Remove, "versions/" + folder_name);
      (void)platform::remove_all_no_follow(folder);
    }
  }
}

}  // namespace vornic::packs
