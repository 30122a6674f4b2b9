// The steps of the files that a change of the layers does, each noted in the change's journal
// first (DlcLayerChange). Each can run again after a kill: a step finds done what was done.
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/safe_path.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/dlc/internal/dlc_journal.h"
#include "vornic-packs/dlc/internal/dlc_layer_change.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

bool is_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::optional<fs::path> step_place(const std::string& path) {
  auto relative = core::safe_relative_path(path);
  if (!relative || core::is_launcher_state_path(relative->generic_string())) return std::nullopt;
  return *relative;
}

// Creates root/relative without passing a symbolic link; the failure's text, or nothing.
std::optional<std::string> make_step_dirs(const fs::path& root, const fs::path& relative) {
  auto made = internal::make_dirs_no_follow(root, relative);
  if (made) return std::nullopt;
  if (made.error().is_link) return made.error().detail + ": " + made.error().path.string();
  return made.error().detail;
}

Error step_error(std::string_view what, const fs::path& place, const std::string& e) {
  return Error{ErrorKind::Io, fmt::format("{} {}: {}", what, place.string(), e)};
}

}  // namespace

Result<void> DlcLayerChange::note(const fs::path& place, std::optional<std::string> after, const std::string& line) {
  if (journal_ == nullptr) return {};
  return journal_->will_change(place, std::move(after), journal_->completion() ? std::string() : line);
}

std::optional<std::string> DlcLayerChange::blocked(const fs::path& place) const {
  if (!faults_.put_back_error) return std::nullopt;
  if (int code = faults_.put_back_error(place); code != 0) return internal::os_error_text(code);
  return std::nullopt;
}

Result<void> DlcLayerChange::apply(const DlcLayerStep& step) {
  if (step.op == "keep") return keep(step);
  if (step.op == "put") return put(step);
  if (step.op == "delete") return erase(step);
  if (step.op == "aside" || step.op == "stow") return move_kept(step, step.op == "stow");
  if (step.op == "drop") return drop(step);
  return {};
}

// Copies the file at the step's path as its kept copy, before a DLC writes over it.
Result<void> DlcLayerChange::keep(const DlcLayerStep& step) {
  const auto place = step_place(step.path);
  if (!place || !step.kept) return {};
  const fs::path target = instance_dir_ / *place;
  const fs::path kept = dlc_kept_path(instance_dir_, *step.kept);
  if (journal_) {
    if (auto noted = journal_->will_make_dirs(instance_dir_, kept.parent_path().lexically_relative(instance_dir_)); !noted) {
      return noted;
    }
  }
  if (auto err = make_step_dirs(instance_dir_, kept.parent_path().lexically_relative(instance_dir_))) {
    return tl::unexpected(step_error("备份实例文件失败", target, *err));
  }
  if (auto noted = note(kept, step.sha256); !noted) return noted;
  if (auto err = copy_plain_file(target, kept, faults_.write_error)) return tl::unexpected(step_error("备份实例文件失败", target, *err));
  return {};
}

// Shows a layer again: the kept copy, or the DLC's content from its package, while the place
// holds what it held when the step was decided; a place the player wrote since keeps theirs.
Result<void> DlcLayerChange::put(const DlcLayerStep& step) {
  const auto place = step_place(step.path);
  if (!place) return {};
  const fs::path target = instance_dir_ / *place;
  const fs::path kept = step.kept ? dlc_kept_path(instance_dir_, *step.kept) : fs::path();
  if (step.kept && !is_there(kept)) return {};  // put in place already
  if (auto err = make_step_dirs(instance_dir_, place->parent_path())) {
    // A place the DLC may not write: what belonged there is kept in the set-aside folder.
    if (!step.kept) return {};
    return move_kept({"stow", step.path, step.kept, step.dlc, step.sha256, std::nullopt}, true);
  }
  const auto now = internal::plain_file_sha256(target);
  if (is_there(target) && (!now || now != step.over)) {
    if (!step.kept) return {};
    return move_kept({"aside", step.path, step.kept, step.dlc, step.sha256, std::nullopt}, false);
  }
  if (auto refused = blocked(target)) return tl::unexpected(step_error("恢复实例文件失败", target, *refused));
  if (!step.kept) return put_from_package(step, target);
  if (auto noted = note(kept, std::nullopt); !noted) return noted;
  if (auto noted = note(target, step.sha256); !noted) return noted;
  std::error_code ec;
  fs::rename(kept, target, ec);
  if (ec) return tl::unexpected(step_error("恢复实例文件失败", target, ec.message()));
  return {};
}

Result<void> DlcLayerChange::put_from_package(const DlcLayerStep& step, const fs::path& target) {
  const DlcPackageEntry* entry = step.dlc ? package_entry(*step.dlc, step.path) : nullptr;
  if (entry == nullptr || entry->sha256 != step.sha256) {
    // The lower DLC's package no longer holds it: nothing of it can show.
    internal::log_line(log_, fmt::format("[DLC] DLC {} 的缓存包中没有 {}，无法放回", step.dlc.value_or(""), step.path));
    return erase({"delete", step.path, std::nullopt, std::nullopt, step.over, std::nullopt});
  }
  if (auto noted = note(target, step.sha256); !noted) return noted;
  if (auto err = copy_dlc_entry(dlc_package_path(instance_dir_, *step.dlc), *entry, target, faults_.write_error)) {
    return tl::unexpected(step_error("恢复实例文件失败", target, *err));
  }
  return {};
}

const DlcPackageEntry* DlcLayerChange::package_entry(const std::string& dlc, const std::string& path) {
  auto [it, fresh] = listings_.try_emplace(dlc);
  if (fresh) {
    auto listed = list_dlc_package_files(dlc_package_path(instance_dir_, dlc));
    if (listed) it->second = std::move(*listed);
  }
  if (!it->second) return nullptr;
  for (const DlcPackageEntry& e : *it->second) {
    if (e.path == path) return &e;
  }
  return nullptr;
}

// Takes the leaving content out while the place still holds it.
Result<void> DlcLayerChange::erase(const DlcLayerStep& step) {
  const auto place = step_place(step.path);
  if (!place) return {};
  const fs::path target = instance_dir_ / *place;
  const auto now = internal::plain_file_sha256(target);
  if (!now || now != step.sha256) return {};
  auto relative = fs::path(*place);
  for (fs::path at = instance_dir_; const fs::path& part : relative.parent_path()) {
    at /= part;
    if (platform::is_symlink(at)) return {};
  }
  if (auto refused = blocked(target)) return tl::unexpected(step_error("删除 DLC 文件失败", target, *refused));
  if (auto noted = note(target, std::nullopt); !noted) return noted;
  std::error_code ec;
  fs::remove(target, ec);
  if (ec) return tl::unexpected(step_error("删除 DLC 文件失败", target, ec.message()));
  return {};
}

// Moves a kept copy beside its file ("aside") or into the DLC's set-aside folder ("stow", also
// where no folder beside it can be made), with the line that names where it went.
Result<void> DlcLayerChange::move_kept(const DlcLayerStep& step, bool stow) {
  const fs::path kept = step.kept ? dlc_kept_path(instance_dir_, *step.kept) : fs::path();
  if (!step.kept || !is_there(kept)) return {};
  const std::string owner = step.dlc.value_or(dlc_id_);
  const auto place = step_place(step.path);
  if (!stow && (!place || make_step_dirs(instance_dir_, place->parent_path()))) stow = true;
  const fs::path to = stow ? dlc_stow_path(instance_dir_, owner, step.path)
                           : dlc_set_aside_path(instance_dir_ / *place, owner);
  const std::string line = stow ? dlc_stow_line(step.path, to, "无法写入该位置（路径中有符号链接）")
                                : dlc_set_aside_line({step.path, to}, owner);
  if (auto refused = blocked(to)) return tl::unexpected(step_error("保留实例原文件失败", instance_dir_ / step.path, *refused));
  if (stow) {
    if (journal_) {
      if (auto noted = journal_->will_make_dirs(instance_dir_, to.parent_path().lexically_relative(instance_dir_)); !noted) {
        return noted;
      }
    }
    if (auto err = make_step_dirs(instance_dir_, to.parent_path().lexically_relative(instance_dir_))) {
      return tl::unexpected(step_error("保留实例原文件失败", instance_dir_ / step.path, *err));
    }
  }
  if (auto noted = note(to, step.sha256, line); !noted) return noted;
  if (auto noted = note(kept, std::nullopt); !noted) return noted;
  std::error_code ec;
  fs::rename(kept, to, ec);
  if (ec) return tl::unexpected(step_error("保留实例原文件失败", instance_dir_ / step.path, ec.message()));
  if (journal_ == nullptr || journal_->completion()) internal::log_line(log_, line);
  return {};
}

Result<void> DlcLayerChange::drop(const DlcLayerStep& step) {
  const fs::path kept = step.kept ? dlc_kept_path(instance_dir_, *step.kept) : fs::path();
  if (!step.kept || !is_there(kept)) return {};
  if (auto noted = note(kept, std::nullopt); !noted) return noted;
  std::error_code ec;
  fs::remove(kept, ec);
  return {};
}

}  // namespace vornic::packs
