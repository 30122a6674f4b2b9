#include "vornic-packs/internal/update_decisions.h"

#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/internal/file_below_a_file.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs::internal {
namespace fs = std::filesystem;

namespace {

// The refusal of `rel` because `at`, on its way, stays for the reason `why`.
PrepareFailure in_the_way(const fs::path& root, const std::string& at, const std::string& rel, std::string_view why) {
  return PrepareFailure{fs::path(rel), {OverrideWriteFailure::Stage::CreateDirectory, root / at,
                                        in_the_way_text(at, rel, why)}};
}

// Something other than a plain file or a folder stands at `target`: a link, or a special file.
bool is_link_or_special(const fs::file_status& st) {
  return fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
}

}  // namespace

UpdateDecisions::UpdateDecisions(fs::path instance_dir, ModpackUpdateStrategy strategy, const PackFilePlaces& places,
                                 const std::map<std::string, std::string>& listed, platform::LogSink log)
    : root_(std::move(instance_dir)), strategy_(strategy), places_(places), listed_(listed), log_(std::move(log)) {}

tl::expected<void, PrepareFailure> UpdateDecisions::decide(const std::vector<fs::path>& relatives,
                                                           const std::function<void(const std::string& rel)>& placing) {
  if (auto clash = file_below_a_file(relatives)) return tl::unexpected(std::move(*clash));
  std::vector<std::string> placed;
  for (const auto& relative : relatives) {
    std::string rel = relative.generic_string();
    if (decided_.contains(rel)) continue;
    const bool place = takes(rel);
    if (place) {
      placing(rel);
      placed.push_back(rel);
    }
    decided_.emplace(std::move(rel), place);
  }
  // Every file told here is judged before any of them moves: a refusal places and removes
  // nothing (what earlier calls placed stays).
  for (const std::string& rel : placed) {
    if (auto refused = plan_the_way(rel)) return tl::unexpected(std::move(*refused));
  }
  return {};
}

std::optional<bool> UpdateDecisions::decided(const std::string& rel) const {
  auto it = decided_.find(rel);
  if (it == decided_.end()) return std::nullopt;
  return it->second;
}

bool UpdateDecisions::places_below(const std::string& rel) const {
  const std::string inside = rel + "/";
  for (auto it = decided_.lower_bound(inside); it != decided_.end() && it->first.starts_with(inside); ++it) {
    if (it->second) return true;
  }
  return false;
}

void UpdateDecisions::add_pack_files(const std::set<std::string>& relative_paths) {
  for (const auto& p : relative_paths) {
    if (!core::is_preserved_user_path(p) && !core::is_launcher_state_path(p)) pack_files_.insert(p);
  }
}

std::optional<PrepareFailure> UpdateDecisions::file_below_a_file(const std::vector<fs::path>& relatives) const {
  std::set<std::string> files;
  for (const auto& relative : relatives) files.insert(relative.generic_string());
  for (const auto& [rel, place] : decided_) files.insert(rel);
  if (auto clash = internal::file_below_a_file(files)) {
    return in_the_way(root_, clash->above, clash->below, "是新版本仍包含的文件");
  }
  return std::nullopt;
}

bool UpdateDecisions::takes(const std::string& rel) {
  if (core::is_preserved_user_path(rel) || core::is_launcher_state_path(rel)) return false;
  pack_files_.insert(rel);
  // Under a DLC the layer beneath is judged, as if no DLC were there.
  const bool beneath = places_.beneath_dlcs(rel);
  switch (strategy_) {
    case ModpackUpdateStrategy::Conservative:
      return beneath ? !places_.standing(rel) : conservative_takes(rel);
    case ModpackUpdateStrategy::Overwrite:
      return true;
    case ModpackUpdateStrategy::Balanced:
      break;
  }
  // Listed: replaced only while the player has not touched it (a link or a folder there now is
  // the player's too); unlisted, new to the pack, it is placed.
  auto listed = listed_.find(rel);
  if (listed == listed_.end()) return true;
  return places_.standing(rel) == listed->second;
}

bool UpdateDecisions::conservative_takes(const std::string& rel) {
  // Copies only where nothing stands: a file on the way is something standing there too. The
  // pack's own files that keep the new one out stay the pack's: a later update judges them as it
  // judges any listed file, rather than taking them for the player's.
  if (auto stop = first_not_a_folder(root_, fs::path(rel).parent_path())) {
    if (stop->status.type() == fs::file_type::not_found) return true;
    log_line(log_, fmt::format("[MODPACK] 保守更新跳过 {}: {} 挡在它的路径上", platform::log_quoted(rel),
                               platform::log_quoted(stop->at)));
    if (listed_.contains(stop->at)) kept_in_the_way_.insert(stop->at);
    return false;
  }
  std::error_code ec;
  auto st = fs::symlink_status(root_ / rel, ec);
  if (st.type() == fs::file_type::not_found) return true;
  if (!fs::is_directory(st)) return false;  // kept as it is
  // Nothing stands where a DLC's files left only their folders behind: plan_the_place takes them.
  if (left_by_a_dlc(rel)) return true;
  log_line(log_, fmt::format("[MODPACK] 保守更新跳过 {}: {} 处是目录", platform::log_quoted(rel),
                             platform::log_quoted(rel)));
  const std::string inside = rel + "/";
  for (auto it = listed_.lower_bound(inside); it != listed_.end() && it->first.starts_with(inside); ++it) {
    kept_in_the_way_.insert(it->first);
  }
  return false;
}

bool UpdateDecisions::left_by_a_dlc(const std::string& rel) {
  if (!dlc_files_) {
    dlc_files_.emplace();
    // Unreadable states leave every folder the player's, as before any DLC.
    for (const InstalledDlcState& state : read_local_dlc_states(root_).value_or(std::vector<InstalledDlcState>{})) {
      for (const InstalledDlcFile& file : state.files) dlc_files_->insert(file.path);
    }
  }
  const std::string inside = rel + "/";
  if (auto it = dlc_files_->lower_bound(inside); it == dlc_files_->end() || !it->starts_with(inside)) return false;
  // Holds nothing but folders, none of them linked.
  std::vector<fs::path> folders{root_ / rel};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto names = platform::list_dir_sorted(folders[i]);
    if (!names) return false;
    for (const std::string& name : *names) {
      std::error_code ec;
      if (!fs::is_directory(fs::symlink_status(folders[i] / name, ec))) return false;
      folders.push_back(folders[i] / name);
    }
  }
  return true;
}

std::optional<std::string> UpdateDecisions::why_it_stays(const std::string& rel) const {
  if (core::is_preserved_user_path(rel)) return "是玩家保留的路径";
  if (core::is_launcher_state_path(rel)) return "是启动器的文件";
  // It stays in place while its DLC is enabled; the pack's file goes beneath it.
  if (places_.beneath_dlcs(rel)) return "是已启用的 DLC 的文件";
  auto listed = listed_.find(rel);
  if (listed == listed_.end()) return "不是整合包列出的文件";
  if (pack_files_.contains(rel)) return "是新版本仍包含的文件";
  if (strategy_ == ModpackUpdateStrategy::Balanced && plain_file_sha256(root_ / rel) != listed->second) {
    return "是玩家改动过的文件";
  }
  return std::nullopt;
}

std::optional<PrepareFailure> UpdateDecisions::plan_the_way(const std::string& rel) {
  if (places_.beneath_dlcs(rel)) return std::nullopt;  // placed beneath the DLC's file, which stays
  auto above = plan_above(rel);
  if (!above) return std::move(above.error());
  if (!*above) return std::nullopt;
  return plan_the_place(rel);
}

tl::expected<bool, PrepareFailure> UpdateDecisions::plan_above(const std::string& rel) {
  auto stop = first_not_a_folder(root_, fs::path(rel).parent_path());
  if (!stop) return true;
  // Missing, or going first: nothing stands below it.
  if (stop->status.type() == fs::file_type::not_found || clearing_.files.contains(stop->at)) return false;
  std::optional<std::string> why =
      fs::is_regular_file(stop->status) ? why_it_stays(stop->at) : std::optional<std::string>("是链接或特殊文件");
  if (why) return tl::unexpected(in_the_way(root_, stop->at, rel, *why));
  clearing_.files.insert(stop->at);
  return false;
}

std::optional<PrepareFailure> UpdateDecisions::plan_the_place(const std::string& rel) {
  const fs::path relative(rel);
  std::error_code ec;
  auto st = fs::symlink_status(root_ / relative, ec);
  if (is_link_or_special(st)) {
    // Replaced, a link would take with it the player's way to what lies behind it.
    return PrepareFailure{relative, {OverrideWriteFailure::Stage::CreateFile, root_ / relative,
                                     fmt::format("{} 处是链接或特殊文件", platform::log_quoted(rel))}};
  }
  if (clearing_.folders.contains(rel) || !fs::is_directory(st)) return std::nullopt;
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
  clearing_.files.insert(files.begin(), files.end());
  clearing_.folders.insert(folders.begin(), folders.end());
  return std::nullopt;
}

}  // namespace vornic::packs::internal
