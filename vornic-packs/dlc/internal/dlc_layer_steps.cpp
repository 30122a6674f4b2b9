// The steps of the files that a change of the layers does, each noted in the change's journal
// first (DlcLayerChange). Each can run again after a kill: a step finds done what was done.
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/dlc/internal/dlc_journal.h"
#include "vornic-packs/dlc/internal/dlc_layer_change.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/move_file.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/no_follow_walk.h"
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
  auto relative = core::read_recorded_pack_path(path);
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

// A place that answers so will answer the same on every try: a name longer than the file
// system takes, a folder on the way that is a file.
bool refused_for_good(int code) { return code == ENAMETOOLONG || code == ENOTDIR; }

}  // namespace

Result<void> DlcLayerChange::note(const fs::path& place, std::optional<std::string> after, const std::string& line) {
  if (journal_ == nullptr) return {};
  return journal_->will_change(place, std::move(after), journal_->completion() ? std::string() : line);
}

int DlcLayerChange::blocked(const fs::path& place) const { return faults_.put_back_error ? faults_.put_back_error(place) : 0; }

Result<void> DlcLayerChange::apply(const DlcLayerStep& step) {
  if (step.op == "keep") return keep(step);
  if (step.op == "put") return put(step);
  if (step.op == "delete") return erase(step);
  if (step.op == "aside" || step.op == "stow") return move_kept(step, step.op == "stow", dlc_stow_reason_link());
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
    return move_kept({"stow", step.path, step.kept, step.dlc, step.sha256, std::nullopt, std::nullopt, std::nullopt}, true,
                     dlc_stow_reason_link());
  }
  const auto now = internal::plain_file_sha256(target);
  // The place holds what the step puts (a move across file systems stopped before its source
  // went): nothing of the player's is lost by dropping the kept copy.
  if (step.kept && now && now == step.sha256) return drop_source(kept);
  if (is_there(target) && (!now || now != step.over)) {
    if (!step.kept) return {};
    return move_kept({"aside", step.path, step.kept, step.dlc, step.sha256, std::nullopt, std::nullopt, std::nullopt}, false,
                     dlc_stow_reason_link());
  }
  if (int refused = blocked(target)) {
    if (step.kept && refused_for_good(refused)) return stow_refused(step, refused);
    return tl::unexpected(step_error("恢复实例文件失败", target, internal::os_error_text(refused)));
  }
  if (!step.kept) return put_from_package(step, target);
  if (auto noted = note(kept, std::nullopt); !noted) return noted;
  if (auto noted = note(target, step.sha256); !noted) return noted;
  const int code = internal::rename_file(kept, target, faults_.rename_error);
  if (code == EXDEV) {
    if (auto err = internal::copy_synced(kept, target)) return tl::unexpected(step_error("恢复实例文件失败", target, *err));
    return drop_source(kept);
  }
  if (code != 0 && refused_for_good(code)) return stow_refused(step, code);
  if (code != 0) return tl::unexpected(step_error("恢复实例文件失败", target, internal::os_error_text(code)));
  return {};
}

// The kept copy whose content is in place already (a move across file systems copied it) goes.
Result<void> DlcLayerChange::drop_source(const fs::path& kept) {
  if (auto noted = note(kept, std::nullopt); !noted) return noted;
  std::error_code ec;
  fs::remove(kept, ec);
  if (ec) return tl::unexpected(step_error("删除 DLC 备份失败", kept, ec.message()));
  return {};
}

// What the player had at the step's path goes to the set-aside folder, as behind a link: the
// place refused it with `code` in a way that will not clear by itself.
Result<void> DlcLayerChange::stow_refused(const DlcLayerStep& step, int code) {
  DlcLayerStep stow = step;
  stow.op = "stow";
  stow.to.reset();
  stow.line.reset();
  return move_kept(stow, true, dlc_stow_reason_refused(internal::os_error_text(code)));
}

Result<void> DlcLayerChange::put_from_package(const DlcLayerStep& step, const fs::path& target) {
  using Entry = tl::expected<const DlcPackageEntry*, std::string>;
  auto entry = step.dlc ? package_entry(*step.dlc, step.path) : Entry(nullptr);
  // A package that cannot be read says nothing of what it holds: the place stays as it is.
  if (!entry) return tl::unexpected(step_error("恢复实例文件失败", target, entry.error()));
  if (*entry == nullptr || (*entry)->sha256 != step.sha256) {
    // The lower DLC's package no longer holds it: nothing of it can show.
    internal::log_line(log_, fmt::format("[DLC] DLC {} 的缓存包中没有 {}，无法放回", step.dlc.value_or(""), step.path));
    return erase({"delete", step.path, std::nullopt, std::nullopt, step.over, std::nullopt, std::nullopt, std::nullopt});
  }
  if (auto noted = note(target, step.sha256); !noted) return noted;
  const fs::path package = dlc_package_path(instance_dir_, step.dlc.value_or(""));
  if (auto err = copy_dlc_entry(package, **entry, target, faults_.write_error)) {
    return tl::unexpected(step_error("恢复实例文件失败", target, *err));
  }
  return {};
}

tl::expected<const DlcPackageEntry*, std::string> DlcLayerChange::package_entry(const std::string& dlc,
                                                                                const std::string& path) {
  auto [it, fresh] = listings_.try_emplace(dlc);
  if (fresh) it->second = list_installed_dlc_package(instance_dir_, dlc);
  if (!it->second) return tl::unexpected(it->second.error());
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
  if (internal::link_above(instance_dir_, *place)) return {};
  if (int refused = blocked(target)) {
    return tl::unexpected(step_error("删除 DLC 文件失败", target, internal::os_error_text(refused)));
  }
  if (auto noted = note(target, std::nullopt); !noted) return noted;
  std::error_code ec;
  fs::remove(target, ec);
  if (ec) return tl::unexpected(step_error("删除 DLC 文件失败", target, ec.message()));
  return {};
}

// Moves a kept copy beside its file ("aside") or into the DLC's set-aside folder ("stow", also
// where no folder beside it can be made, or the place refuses it for good), with the line that
// names where it went. `why` says why a stowed copy could not stay by its file.
Result<void> DlcLayerChange::move_kept(const DlcLayerStep& step, bool stow, const std::string& why) {
  const fs::path kept = step.kept ? dlc_kept_path(instance_dir_, *step.kept) : fs::path();
  if (!step.kept || !is_there(kept)) return {};
  if (step.to && step.line && is_there(instance_dir_ / *step.to)) {
    // A move across file systems copied it there before a kill: only its source is left.
    if (auto dropped = drop_source(kept); !dropped) return dropped;
    return tell(fs::path(instance_dir_ / *step.to), step.sha256, *step.line);
  }
  const std::string owner = step.dlc.value_or(dlc_id_);
  const auto place = step_place(step.path);
  if (!stow && (!place || make_step_dirs(instance_dir_, place->parent_path()))) stow = true;
  const fs::path to = stow ? dlc_stow_path(instance_dir_, owner, step.path)
                           : dlc_set_aside_path(instance_dir_ / *place, owner);
  const std::string line = stow ? dlc_stow_line(step.path, to, why) : dlc_set_aside_line({step.path, to}, owner);
  if (int refused = blocked(to)) {
    if (!stow && refused_for_good(refused)) return stow_refused(step, refused);
    return tl::unexpected(step_error("保留实例原文件失败", instance_dir_ / step.path, internal::os_error_text(refused)));
  }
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
  if (auto noted = note(to, step.sha256); !noted) return noted;
  if (auto noted = note(kept, std::nullopt); !noted) return noted;
  const int code = internal::rename_file(kept, to, faults_.rename_error);
  if (code == EXDEV) {
    if (doing_ != nullptr) {
      // Where it goes is on record before it is there, so a kill before the source went
      // finds the move made, not a copy to set aside again.
      doing_->to = to.lexically_relative(instance_dir_).generic_string();
      doing_->line = line;
      if (auto w = write_record(); !w) return w;
    }
    if (auto err = internal::copy_synced(kept, to)) {
      return tl::unexpected(step_error("保留实例原文件失败", instance_dir_ / step.path, *err));
    }
    if (auto dropped = drop_source(kept); !dropped) return dropped;
  } else if (code != 0 && !stow && refused_for_good(code)) {
    return stow_refused(step, code);
  } else if (code != 0) {
    return tl::unexpected(step_error("保留实例原文件失败", instance_dir_ / step.path, internal::os_error_text(code)));
  }
  return tell(to, step.sha256, line);
}

// The line of a content set aside: at once in a change completed once begun, else with the
// change when it is kept.
Result<void> DlcLayerChange::tell(const fs::path& to, const std::optional<std::string>& sha256, const std::string& line) {
  if (journal_ == nullptr || journal_->completion()) {
    internal::log_line(log_, line);
    return {};
  }
  return note(to, sha256, line);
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
