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

// The first place on the way down `folders` (instance-relative, top down) that is no folder:
// missing, a file, a link or a special file, with its status; none where all are folders. Links
// are not followed: one is what stands there.
struct NotAFolder {
  std::string at;
  fs::file_status status;
};
std::optional<NotAFolder> first_not_a_folder(const fs::path& root, const fs::path& folders) {
  std::error_code ec;
  fs::path at;
  for (const fs::path& part : folders) {
    at /= part;
    auto st = fs::symlink_status(root / at, ec);
    if (!fs::is_directory(st)) return NotAFolder{at.generic_string(), st};
  }
  return std::nullopt;
}

// The first folder above the instance-relative `rel` that is a symbolic link, if any. What lies
// behind a link is the player's (a folder shared with other instances, say): no removal of an
// update goes through one.
std::optional<std::string> link_above(const fs::path& root, const std::string& rel) {
  auto stop = first_not_a_folder(root, fs::path(rel).parent_path());
  if (stop && fs::is_symlink(stop->status)) return stop->at;
  return std::nullopt;
}

// The refusal of `rel` because `at`, on its way, stays for the reason `why`.
PrepareFailure in_the_way(const fs::path& root, const std::string& at, const std::string& rel, std::string_view why) {
  return PrepareFailure{fs::path(rel), {OverrideWriteFailure::Stage::CreateDirectory, root / at,
                                        fmt::format("{} 挡在 {} 的路径上: 它{}", platform::log_quoted(at),
                                                    platform::log_quoted(rel), why)}};
}

// Something other than a plain file or a folder stands at `target`: a link, or a special file.
bool is_link_or_special(const fs::file_status& st) {
  return fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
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
  if (auto view = DlcBeneath::open(root_)) {
    beneath_ = std::move(*view);
  } else {
    beneath_failure_ = view.error().message;
  }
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
    auto now = standing(rel);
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
    auto now = standing(rel);
    if (now != listed->second && (!now || now != record_.removed_held(rel))) files.erase(listed);
  }
  return files;
}

tl::expected<void, OverrideWriteFailure> UpdateMerge::make_directory(const fs::path& relative) {
  const std::string rel = relative.generic_string();
  if (core::is_preserved_user_path(rel + "/")) return {};
  if (places_below(rel)) {
    if (auto cleared = clear_the_way(); !cleared) {
      return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, cleared.error().message});
    }
  } else if (auto stop = first_not_a_folder(root_, relative); stop && stop->status.type() != fs::file_type::not_found) {
    return {};  // kept, as the files below it are
  }
  return direct_.make_directory(relative);
}

bool UpdateMerge::places_below(const std::string& rel) const {
  const std::string inside = rel + "/";
  for (auto it = decided_.lower_bound(inside); it != decided_.end() && it->first.starts_with(inside); ++it) {
    if (it->second) return true;
  }
  return false;
}

std::optional<PrepareFailure> UpdateMerge::file_below_a_file(const std::vector<fs::path>& relatives) const {
  std::set<std::string> told;
  for (const auto& relative : relatives) told.insert(relative.generic_string());
  for (const std::string& rel : told) {
    for (fs::path above = fs::path(rel).parent_path(); !above.empty(); above = above.parent_path()) {
      const std::string key = above.generic_string();
      if (told.contains(key) || decided_.contains(key)) return in_the_way(root_, key, rel, "是新版本仍包含的文件");
    }
    const std::string inside = rel + "/";
    if (auto below = decided_.lower_bound(inside); below != decided_.end() && below->first.starts_with(inside)) {
      return in_the_way(root_, rel, below->first, "是新版本仍包含的文件");
    }
  }
  return std::nullopt;
}

tl::expected<void, PrepareFailure> UpdateMerge::prepare(const std::vector<fs::path>& relatives) {
  if (beneath_failure_) return tl::unexpected(PrepareFailure{{}, {OverrideWriteFailure::Stage::WriteFile, root_, *beneath_failure_}});
  if (auto clash = file_below_a_file(relatives)) return tl::unexpected(std::move(*clash));
  std::vector<std::string> placing;
  for (const auto& relative : relatives) {
    std::string rel = relative.generic_string();
    if (decided_.contains(rel)) continue;
    bool place = will_place(rel);
    if (place) placing.push_back(rel);
    decided_.emplace(std::move(rel), place);
  }
  // Every file told here is judged before any of them moves: a refusal places and removes
  // nothing (what earlier calls placed stays).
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
  // Kept for the whole update: a path written twice (both override folders, the core archive and
  // then the pack's) takes the last writer's bytes, as a fresh install does, and a second writer
  // never takes the first one's bytes for the player's change.
  return decided_.at(rel);
}

bool UpdateMerge::will_place(const std::string& rel) {
  if (!takes(rel)) return false;
  record_.note(rel, standing(rel));
  return true;
}

std::optional<std::string> UpdateMerge::standing(const std::string& rel) const {
  if (beneath_.covers(rel)) return beneath_.digest(rel);
  return internal::plain_file_sha256(root_ / rel);
}

std::optional<std::string> UpdateMerge::why_it_stays(const std::string& rel) const {
  if (core::is_preserved_user_path(rel)) return "是玩家保留的路径";
  if (core::is_launcher_state_path(rel)) return "是启动器的文件";
  // It stays in place while its DLC is enabled; the pack's file goes beneath it.
  if (beneath_.covers(rel)) return "是已启用的 DLC 的文件";
  auto listed = old_.find(rel);
  if (listed == old_.end()) return "不是整合包列出的文件";
  if (pack_files_.contains(rel)) return "是新版本仍包含的文件";
  if (strategy_ == ModpackUpdateStrategy::Balanced && internal::plain_file_sha256(root_ / rel) != listed->second) {
    return "是玩家改动过的文件";
  }
  return std::nullopt;
}

std::optional<PrepareFailure> UpdateMerge::plan_the_way(const std::string& rel) {
  if (beneath_.covers(rel)) return std::nullopt;  // placed beneath the DLC's file, which stays
  auto above = plan_above(rel);
  if (!above) return std::move(above.error());
  if (!*above) return std::nullopt;
  return plan_the_place(rel);
}

tl::expected<bool, PrepareFailure> UpdateMerge::plan_above(const std::string& rel) {
  auto stop = first_not_a_folder(root_, fs::path(rel).parent_path());
  if (!stop) return true;
  // Missing, or going first: nothing stands below it.
  if (stop->status.type() == fs::file_type::not_found || clearing_files_.contains(stop->at)) return false;
  std::optional<std::string> why =
      fs::is_regular_file(stop->status) ? why_it_stays(stop->at) : std::optional<std::string>("是链接或特殊文件");
  if (why) return tl::unexpected(in_the_way(root_, stop->at, rel, *why));
  clearing_files_.insert(stop->at);
  return false;
}

std::optional<PrepareFailure> UpdateMerge::plan_the_place(const std::string& rel) {
  const fs::path relative(rel);
  std::error_code ec;
  auto st = fs::symlink_status(root_ / relative, ec);
  if (is_link_or_special(st)) {
    // Replaced, a link would take with it the player's way to what lies behind it.
    return PrepareFailure{relative, {OverrideWriteFailure::Stage::CreateFile, root_ / relative,
                                     fmt::format("{} 处是链接或特殊文件", platform::log_quoted(rel))}};
  }
  if (clearing_folders_.contains(rel) || !fs::is_directory(st)) return std::nullopt;
  // A folder, which goes only with everything in it.
  std::vector<std::string> files;
  std::vector<std::string> folders{rel};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto names = platform::list_dir_sorted(root_ / folders[i]);
    if (!names) {
      return PrepareFailure{relative, {OverrideWriteFailure::Stage::CreateFile, root_ / relative,
                                       fmt::format("{} 处是目录: 其中 {} 无法读取: {}", platform::log_quoted(rel),
                                                   platform::log_quoted(folders[i]), names.error().message)}};
    }
    for (const std::string& name : *names) {
      const std::string inner = folders[i] + "/" + name;
      auto inner_st = fs::symlink_status(root_ / inner, ec);
      std::optional<std::string> refusal;
      if (fs::is_directory(inner_st)) {
        if (!core::is_preserved_user_path(inner + "/")) {
          folders.push_back(inner);
          continue;
        }
        refusal = "是玩家保留的路径";
      } else {
        refusal = fs::is_regular_file(inner_st) ? why_it_stays(inner) : std::optional<std::string>("是链接或特殊文件");
      }
      if (refusal) {
        return PrepareFailure{relative, {OverrideWriteFailure::Stage::CreateFile, root_ / relative,
                                         fmt::format("{} 处是目录: 其中 {} {}", platform::log_quoted(rel),
                                                     platform::log_quoted(inner), *refusal)}};
      }
      files.push_back(inner);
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
    // Empty by now; one that is not stays, and the placement says why.
    (void)platform::remove_empty_dir_below(root_, rel);
  }
  clearing_files_.clear();
  clearing_folders_.clear();
  return {};
}

bool UpdateMerge::takes(const std::string& rel) {
  if (core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) return false;
  pack_files_.insert(rel);
  // Under a DLC the layer beneath is judged, as if no DLC were there.
  const bool beneath = beneath_.covers(rel);
  switch (strategy_) {
    case ModpackUpdateStrategy::Conservative:
      return beneath ? !beneath_.digest(rel) : conservative_takes(rel);
    case ModpackUpdateStrategy::Overwrite:
      return true;
    case ModpackUpdateStrategy::Balanced:
      break;
  }
  // Listed: replaced only while the player has not touched it (a link or a folder there now is
  // the player's too); unlisted, new to the pack, it is placed.
  auto listed = old_.find(rel);
  if (listed == old_.end()) return true;
  if (beneath) return beneath_.digest(rel) == listed->second;
  const fs::path target = root_ / rel;
  return is_regular_no_follow(target) && internal::plain_file_sha256(target) == listed->second;
}

bool UpdateMerge::conservative_takes(const std::string& rel) {
  // Copies only where nothing stands: a file on the way is something standing there too. The
  // pack's own files that keep the new one out stay the pack's: a later update judges them as it
  // judges any listed file, rather than taking them for the player's.
  if (auto stop = first_not_a_folder(root_, fs::path(rel).parent_path())) {
    if (stop->status.type() == fs::file_type::not_found) return true;
    internal::log_line(log_, fmt::format("[MODPACK] 保守更新跳过 {}: {} 挡在它的路径上", platform::log_quoted(rel),
                                         platform::log_quoted(stop->at)));
    if (old_.contains(stop->at)) kept_in_the_way_.insert(stop->at);
    return false;
  }
  std::error_code ec;
  auto st = fs::symlink_status(root_ / rel, ec);
  if (st.type() == fs::file_type::not_found) return true;
  if (!fs::is_directory(st)) return false;  // kept as it is
  internal::log_line(log_, fmt::format("[MODPACK] 保守更新跳过 {}: {} 处是目录", platform::log_quoted(rel),
                                       platform::log_quoted(rel)));
  const std::string inside = rel + "/";
  for (auto it = old_.lower_bound(inside); it != old_.end() && it->first.starts_with(inside); ++it) {
    kept_in_the_way_.insert(it->first);
  }
  return false;
}

void UpdateMerge::log_kept_behind_link(const std::string& rel, const std::string& link) const {
  internal::log_line(log_, fmt::format("[MODPACK] 保留链接之后的 {}: {} 是链接", platform::log_quoted(rel),
                                       platform::log_quoted(link)));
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
  const bool beneath = beneath_.covers(rel);
  auto written = direct_.write_file(beneath ? fs::path(beneath_.place(rel)) : relative, recorded);
  if (!written) return tl::unexpected(written.error());
  if (beneath) {
    if (auto noted = beneath_.placed(rel); !noted) {
      return tl::unexpected(OverrideWriteFailure{OverrideWriteFailure::Stage::WriteFile, root_ / rel, noted.error().message});
    }
  }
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

std::optional<fs::path> UpdateMerge::download_place(const fs::path& relative) {
  const std::string rel = relative.generic_string();
  if (!beneath_.covers(rel)) return std::nullopt;
  std::string place = beneath_.place(rel);
  download_places_.insert_or_assign(place, rel);
  return fs::path(place);
}

tl::expected<void, std::string> UpdateMerge::placing_download(const fs::path& relative, const fs::path& temporary) {
  std::string rel = relative.generic_string();
  // Filled before the downloads start, only read while they run.
  if (auto beneath = download_places_.find(rel); beneath != download_places_.end()) rel = beneath->second;
  auto digest = sha256_hex_of_file(temporary);
  if (!digest) return tl::unexpected(digest.error().message);
  std::lock_guard lock(placing_);
  if (auto placed = record_.place(rel, *digest); !placed) return tl::unexpected(placed.error().message);
  if (before_placing_) before_placing_(UpdateStep::Rename, rel);
  return {};
}

bool UpdateMerge::placed_by_run(const fs::path& relative) const { return copied_.contains(relative.generic_string()); }

Result<std::optional<CurseForgeManifest>> pack_manifest(const StagedManifest& pack, const std::optional<StagedManifest>& core) {
  if (!pack.held && core) return core->read;
  return pack.read;
}

Result<std::uint64_t> UpdateMerge::merge_archive(const fs::path& archive) {
  auto staged = stage_archive(archive);
  if (!staged) return tl::unexpected(staged.error());
  auto manifest = pack_manifest(*staged);
  if (!manifest) return tl::unexpected(manifest.error());
  if (auto prepared = prepare_staged(*manifest); !prepared) return tl::unexpected(prepared.error());
  return place_staged();
}

Result<StagedManifest> UpdateMerge::stage_archive(const fs::path& archive, ArchiveRole role) {
  const fs::path staging = root_ / core::kUpdateStagingName;
  std::error_code ec;
  if (archives_staged_ == 0 && fs::exists(fs::symlink_status(staging, ec))) {
    if (auto r = platform::remove_all_no_follow(staging); !r) {
      return fail(ErrorKind::Io, "清理旧 staging 目录失败: " + r.error().message);
    }
  }
  // Each archive apart, so a core archive waits staged while the pack's is read.
  const fs::path folder = staging / std::to_string(++archives_staged_);
  fs::create_directory(staging, ec);
  if (!ec) fs::create_directory(folder, ec);
  if (ec) return fail(ErrorKind::Io, "创建 staging 目录失败: " + ec.message());
  auto extracted = core::extract_zip_safely(archive, folder);
  if (!extracted) return fail(ErrorKind::Io, extracted.error().message);
  StagedArchive staged{folder, role, {}};
  if (auto w = walk_staging_files(folder, folder, staged.files); !w) return tl::unexpected(w.error());
  StagedManifest manifest{fs::exists(fs::symlink_status(folder / "manifest.json", ec)), read_curseforge_manifest(folder)};
  staged_.push_back(std::move(staged));
  return manifest;
}

Result<void> UpdateMerge::prepare_staged(const std::optional<CurseForgeManifest>& manifest) {
  // The CurseForge route writes these files where they belong; a copy of the folder is no file
  // of the pack. A core archive is placed whole, whatever the pack's manifest says.
  const std::optional<std::string> overrides = manifest ? curseforge_overrides_prefix(*manifest) : std::nullopt;
  std::vector<fs::path> files;
  for (StagedArchive& staged : staged_) {
    if (staged.prepared) continue;
    staged.prepared = true;
    if (overrides && staged.role == ArchiveRole::Pack) {
      std::erase_if(staged.files, [&](const std::string& rel) { return rel.starts_with(*overrides); });
    }
    files.insert(files.end(), staged.files.begin(), staged.files.end());
  }
  if (auto prepared = prepare(files); !prepared) {
    const PrepareFailure& refused = prepared.error();
    if (refused.relative.empty()) return fail(ErrorKind::Io, refused.failure.detail);
    return fail(ErrorKind::Io, merge_failure_text(refused.failure, refused.relative.generic_string()));
  }
  return {};
}

Result<std::uint64_t> UpdateMerge::place_staged() {
  const std::uint64_t before = changes_;
  while (!staged_.empty() && staged_.front().prepared) {
    const StagedArchive& staged = staged_.front();
    for (const auto& rel : staged.files) {
      auto written = write_file(fs::path(rel), file_content(staged.folder / rel));
      if (!written) return fail(ErrorKind::Io, merge_failure_text(written.error(), rel));
    }
    (void)platform::remove_all_no_follow(staged.folder);
    staged_.erase(staged_.begin());
  }
  if (staged_.empty()) (void)platform::remove_all_no_follow(root_ / core::kUpdateStagingName);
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
  for (const std::string& rel : relatives) record_.note_removal(rel, standing(rel));
  if (auto committed = record_.commit(); !committed) return tl::unexpected(committed.error());
  for (const std::string& rel : relatives) {
    if (before_placing_) before_placing_(UpdateStep::Remove, rel);
    if (beneath_.covers(rel)) {
      // The layer beneath goes; the DLC's file stays in place.
      if (auto removed = beneath_.remove(rel); !removed) return removed;
    } else {
      (void)platform::remove_file_below(root_, rel);  // never through a link, never a folder
    }
    ++changes_;
  }
  return {};
}

Result<void> UpdateMerge::remove_dropped_files() {
  // A killed update may have removed files and not yet the folders that left empty; the paths
  // are no longer listed, so only the record still names them. They go under every strategy.
  for (const std::string& rel : record_.removed()) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root_ / rel, ec))) remove_emptied_folders(rel);
  }
  if (strategy_ == ModpackUpdateStrategy::Conservative) return {};
  std::vector<std::string> dropped;
  for (const auto& [rel, hash] : old_) {
    if (pack_files_.contains(rel) || core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) continue;
    if (beneath_.covers(rel)) {
      auto under = beneath_.digest(rel);
      if (under && (strategy_ == ModpackUpdateStrategy::Overwrite || under == hash)) dropped.push_back(rel);
      continue;
    }
    fs::path target = root_ / rel;
    if (!is_regular_no_follow(target)) continue;
    if (strategy_ == ModpackUpdateStrategy::Balanced && internal::plain_file_sha256(target) != hash) continue;
    if (auto link = link_above(root_, rel)) {
      log_kept_behind_link(rel, *link);  // stays, and is no longer listed
      continue;
    }
    dropped.push_back(rel);
  }
  if (auto removed = remove_recorded(dropped); !removed) return removed;
  for (const std::string& rel : dropped) {
    if (!beneath_.covers(rel)) remove_emptied_folders(rel);
  }
  return {};
}

void UpdateMerge::remove_emptied_folders(const std::string& relative) const {
  for (fs::path folder = fs::path(relative).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    const std::string key = folder.generic_string();
    if (core::is_preserved_user_path(key + "/") || core::is_launcher_state_path(key)) return;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root_ / folder, ec))) return;
    // Not empty (it holds something of someone's), or reached through a link: it stays.
    if (!platform::remove_empty_dir_below(root_, folder)) return;
  }
}

Result<std::uint64_t> UpdateMerge::finish(const std::string& version, std::uint64_t now_secs) {
  if (record_failure_) return fail(ErrorKind::Io, *record_failure_);
  if (!staged_.empty()) return fail(ErrorKind::Io, "仍有暂存的更新文件未放置");
  if (auto saved = beneath_.save(); !saved) return tl::unexpected(saved.error());
  if (auto removed = remove_dropped_files(); !removed) return tl::unexpected(removed.error());
  remove_replaced_loader_versions(documents_before_);
  InstallManifest m{version, now_secs, {}};
  for (const auto& rel : pack_files_) {
    if (beneath_.covers(rel)) {
      // What lies beneath the DLC, which shows once it leaves; nothing: as a file left missing.
      if (auto under = beneath_.digest(rel)) {
        m.files.push_back({rel, *under});
      } else if (auto listed = old_.find(rel); listed != old_.end() && !copied_.contains(rel)) {
        m.files.push_back({rel, listed->second});
      }
      continue;
    }
    fs::path target = root_ / rel;
    if (!is_regular_no_follow(target)) {
      // Left missing: the player deleted it, and it stays deleted under the next update too.
      if (auto listed = old_.find(rel); listed != old_.end() && !copied_.contains(rel)) m.files.push_back({rel, listed->second});
      continue;
    }
    if (auto h = sha256_hex_of_file(target)) m.files.push_back({rel, *h});
  }
  // Kept by "conservative" where a new file could not go: listed as the last manifest had it.
  for (const auto& rel : kept_in_the_way_) {
    if (!pack_files_.contains(rel) && is_regular_no_follow(root_ / rel) && !link_above(root_, rel)) {
      m.files.push_back({rel, old_.at(rel)});
    }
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
  // What downloads placed beneath a DLC; a record that cannot say so leaves this update's record
  // for the next update, which judges those places again.
  if (!beneath_.save()) return;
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
      const std::string rel = "versions/" + folder_name;
      std::error_code ec;
      if (!fs::is_directory(fs::symlink_status(root_ / rel, ec))) continue;
      if (auto link = link_above(root_, rel)) {
        log_kept_behind_link(rel, *link);
        continue;
      }
      if (before_placing_) before_placing_(UpdateStep::Remove, rel);
      (void)platform::remove_all_below(root_, rel);
    }
  }
}

}  // namespace vornic::packs
