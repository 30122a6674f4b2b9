#include "vornic-packs/dlc/internal/dlc_leave_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/dlc/internal/dlc_layer_change.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/dlc/internal/dlc_own_places.h"
#include "vornic-packs/dlc/internal/dlc_package.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

bool stands_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Whether the folders of root/relative can be made as a step makes them: no link and nothing but
// a folder on the way. A step that cannot keeps the player's content in the set-aside folder.
bool folders_can_be_made(const fs::path& root, const fs::path& relative) {
  auto stop = internal::first_not_a_folder(root, relative);
  return !stop || stop->status.type() == fs::file_type::not_found;
}

// The folders the leaving steps write in or make, gathered from the plan, then checked.
class LeaveNeeds {
 public:
  LeaveNeeds(const fs::path& instance_dir, std::string id) : instance_dir_(instance_dir), id_(std::move(id)) {}

  // The folder `dir` (inside the instance) is written in, or made.
  void folder(const fs::path& dir) { folders_.insert(dir); }

  void step(const DlcLayerStep& step) {
    const fs::path kept = step.kept ? dlc_kept_path(instance_dir_, *step.kept) : fs::path();
    if (step.kept && !stands_at(kept)) return;  // done already
    auto relative = core::read_recorded_pack_path(step.path);
    const bool has_place = relative && !core::is_launcher_state_path(relative->generic_string());
    const bool in_place = has_place && folders_can_be_made(instance_dir_, relative->parent_path());
    if (step.op == "stow" || ((step.op == "aside" || step.op == "put") && step.kept && !in_place)) {
      if (step.kept) stow(step, kept);
      return;
    }
    if (!in_place || step.op == "drop") return;
    const fs::path target = instance_dir_ / *relative;
    if (step.op == "put" && !step.kept && step.dlc && shows_package(target, step.over)) package(*step.dlc);
    if (step.op == "delete" && internal::plain_file_sha256(target) != step.sha256) return;
    if (step.op == "put" || step.op == "aside" || step.op == "delete") folder(target.parent_path());
    if (step.kept) folder(kept.parent_path());
  }

  // Each package a step copies from can be read, and each folder: no link on the way, and the
  // nearest that stands is a folder that takes writes.
  Result<void> check() const {
    for (const std::string& dlc : packages_) {
      if (auto listed = list_installed_dlc_package(instance_dir_, dlc); !listed) {
        return fail(ErrorKind::Format, fmt::format("{}；DLC {} 保持原样", listed.error(), id_));
      }
    }
    for (const fs::path& dir : folders_) {
      fs::path deepest = dir;
      if (auto stop = internal::first_not_a_folder(instance_dir_, dir.lexically_relative(instance_dir_))) {
        const fs::path at = instance_dir_ / stop->at;
        if (fs::is_symlink(stop->status)) return tl::unexpected(dlc_linked_place_error(at));
        if (stop->status.type() != fs::file_type::not_found) {
          return fail(ErrorKind::Io, fmt::format("DLC 数据位置应为文件夹，已拒绝操作: {}", at.string()));
        }
        deepest = at.parent_path();
      }
      // As the steps will run: with this process's own rights.
      if (::faccessat(AT_FDCWD, deepest.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return fail(ErrorKind::Io, fmt::format("无法写入 {}: {}；DLC {} 保持原样", deepest.string(),
                                               internal::os_error_text(errno), id_));
      }
    }
    return {};
  }

 private:
  // Whether a put from a package finds its place as it was decided (holding `over`, or nothing),
  // and so copies.
  static bool shows_package(const fs::path& target, const std::optional<std::string>& over) {
    if (!stands_at(target)) return true;
    const auto now = internal::plain_file_sha256(target);
    return now && now == over;
  }

  void package(const std::string& dlc) { packages_.insert(dlc); }

  void stow(const DlcLayerStep& step, const fs::path& kept) {
    folder(dlc_stow_path(instance_dir_, step.dlc.value_or(id_), step.path).parent_path());
    folder(kept.parent_path());
  }

  const fs::path& instance_dir_;
  std::string id_;
  std::set<fs::path> folders_;
  std::set<std::string> packages_;  // the DLCs whose packages a put copies from
};

}  // namespace

Result<void> check_dlc_can_leave(const fs::path& instance_dir, const std::string& dlc_id, bool removal,
                                 const platform::LogSink& log) {
  auto plan = DlcLayerChange::plan_leaving(instance_dir, dlc_id, log);
  if (!plan) return tl::unexpected(plan.error());
  LeaveNeeds needs(instance_dir, dlc_id);
  for (const DlcLayerStep& step : *plan) needs.step(step);
  const fs::path folder = dlc_state_dir(instance_dir, dlc_id);
  // The state is written or deleted there, and the change's journal made there.
  needs.folder(folder);
  if (stands_at(dlc_layers_file(instance_dir))) needs.folder(dlc_layers_dir(instance_dir));
  if (removal) {
    // The DLC's folder goes with everything in it.
    needs.folder(folder.parent_path());
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) needs.folder(it->path());
    }
  }
  return needs.check();
}

}  // namespace vornic::packs
