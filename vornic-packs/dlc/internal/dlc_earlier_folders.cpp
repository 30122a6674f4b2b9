#include "vornic-packs/dlc/internal/dlc_earlier_folders.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/dlc/internal/dlc_package.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

struct Backup {
  std::string folder;
  std::string path;
  fs::path file;
  std::string sha256;
  std::int64_t time = 0;  // nanoseconds since the epoch; 0 for a backup marked as a DLC's content
};

struct EarlierFolders {
  std::map<std::string, InstalledDlcState> states;  // by folder
  std::vector<Backup> backups;                       // of the folders with a state
  std::vector<std::string> unclaimed;                // folders with backups and no state
  std::vector<std::string> with_backups;
};

bool is_real_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

std::int64_t nanoseconds_of(fs::file_time_type t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
}

std::optional<std::string> earlier_path(const std::string& path) {
  auto relative = core::read_recorded_pack_path(path);
  if (!relative || core::is_launcher_state_path(relative->generic_string())) return std::nullopt;
  return relative->generic_string();
}

void list_backups(const fs::path& instance_dir, const std::string& folder, std::vector<Backup>& out) {
  const fs::path dir = dlc_backup_dir(instance_dir, folder);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    auto path = earlier_path(it->path().lexically_relative(dir).generic_string());
    auto sha = internal::plain_file_sha256(it->path());
    if (!path || !sha) continue;
    const std::int64_t time = nanoseconds_of(fs::last_write_time(it->path(), ec));
    out.push_back({folder, *path, it->path(), *sha, ec ? 0 : time});
  }
}

// A completed disable put each backup's content back in place of the DLC's: a path that still
// holds the package's bytes while the backup of it holds other content shows a disable stopped
// after it wrote the disabled state.
bool disable_left_half_done(const fs::path& instance_dir, const std::string& folder, const InstalledDlcState& state) {
  for (const InstalledDlcFile& f : state.files) {
    const auto path = earlier_path(f.path);
    if (!path || internal::plain_file_sha256(instance_dir / *path) != f.sha256) continue;
    const auto backup = internal::plain_file_sha256(dlc_backup_dir(instance_dir, folder) / *path);
    if (backup && *backup != f.sha256) return true;
  }
  return false;
}

EarlierFolders scan(const fs::path& instance_dir, const std::map<std::string, InstalledDlcState>& leaving,
                    const std::set<std::string>& disabling) {
  EarlierFolders out;
  auto names = platform::list_dir_sorted(dlc_root(instance_dir));
  for (const std::string& name : names ? *names : std::vector<std::string>{}) {
    if (auto id = checked_dlc_id(name); !id || *id != name) continue;
    // A link among the DLC folders leads outside the instance: nothing there is read.
    if (!is_real_dir(dlc_root(instance_dir) / name)) continue;
    auto state = read_dlc_state(instance_dir, name);
    const bool has_backups = is_real_dir(dlc_backup_dir(instance_dir, name));
    if (state && checked_dlc_id(state->dlc_id).value_or("") == state->dlc_id) {
      // Its layers are read as they were before the disable began, for the disable to take them
      // away. Only an earlier release's folder keeps backups: today's disable has its layers in
      // the record already, and may have taken them all.
      if (!state->enabled && has_backups &&
          (disabling.contains(name) || disable_left_half_done(instance_dir, name, *state))) {
        state->enabled = true;
      }
      out.states[name] = std::move(*state);
    } else if (leaving.contains(name) && has_backups) {
      // An earlier release's removal, killed: its files and backups are still there to take up.
      out.states[name] = leaving.at(name);
    }
    if (!has_backups) continue;
    out.with_backups.push_back(name);
    if (out.states.contains(name)) {
      list_backups(instance_dir, name, out.backups);
    } else {
      out.unclaimed.push_back(name);
    }
  }
  return out;
}

bool needs_take_up(const fs::path& instance_dir, const EarlierFolders& found) {
  if (!found.with_backups.empty()) return true;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dlc_layers_file(instance_dir), ec))) return false;
  return std::any_of(found.states.begin(), found.states.end(),
                     [](const auto& s) { return s.second.enabled && !s.second.files.empty(); });
}

// The folder that lost its state keeps its backups in the set-aside folder, never in place.
Result<void> set_aside_unclaimed(const fs::path& instance_dir, const std::string& folder, const platform::LogSink& log) {
  const fs::path from = dlc_backup_dir(instance_dir, folder);
  fs::path to = dlc_set_aside_dir(instance_dir, folder);
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(to, ec)); ++n) to = dlc_set_aside_dir(instance_dir, folder + "." + std::to_string(n));
  auto failed = [&](const std::string& e) {
    return fail(ErrorKind::Io, fmt::format("读取旧版 DLC 备份失败 {}: {}", from.string(), e));
  };
  if (auto err = internal::make_folder_no_follow(instance_dir, to.parent_path())) return failed(*err);
  if (auto moved = platform::rename_below(instance_dir, from.lexically_relative(instance_dir), to.lexically_relative(instance_dir));
      !moved) {
    return failed(moved.error().message);
  }
  internal::log_line(log, fmt::format("[DLC] 无法确定 {} 中的备份属于哪个 DLC（缺少 state.json），已移至 {}", from.string(), to.string()));
  return {};
}

// One layer of a path before the stack is made, with its time and the folder it came from.
struct Item {
  std::int64_t time = 0;
  int rank = 0;  // the player's content lies under the DLC that wrote over it at the same time
  std::string folder;
  DlcLayer layer;
  const Backup* backup = nullptr;
};

// When the DLC of `folder` wrote `path`: the time of its backup there, else its install.
std::int64_t written_at(const EarlierFolders& found, const std::string& folder, const std::string& path) {
  for (const Backup& b : found.backups) {
    if (b.folder == folder && b.path == path && b.time != 0) return b.time;
  }
  return static_cast<std::int64_t>(found.states.at(folder).installed_at) * 1'000'000'000;
}

bool some_package_ships(const EarlierFolders& found, const std::string& path, const std::string& sha256) {
  for (const auto& [folder, state] : found.states) {
    for (const InstalledDlcFile& f : state.files) {
      if (f.path == path && f.sha256 == sha256) return true;
    }
  }
  return false;
}

// Whether the DLC of `upper` found the DLC of `lower`'s content at `path` when it wrote there:
// its backup holds the bytes `lower`'s package ships for the path.
bool wrote_over(const EarlierFolders& found, const std::string& upper, const std::string& lower, const std::string& path) {
  for (const Backup& b : found.backups) {
    if (b.folder != upper || b.path != path) continue;
    for (const InstalledDlcFile& f : found.states.at(lower).files) {
      if (f.path == path && f.sha256 == b.sha256) return true;
    }
  }
  return false;
}

// Whether the DLC of `upper` wrote over the DLC of `lower` at some path and never the other way:
// both wrote their paths at once, so one tie tells their order at every path they share.
bool wrote_over_somewhere(const EarlierFolders& found, const std::string& upper, const std::string& lower) {
  auto tied = [&](const std::string& a, const std::string& b) {
    return std::any_of(found.backups.begin(), found.backups.end(),
                       [&](const Backup& backup) { return backup.folder == a && wrote_over(found, a, b, backup.path); });
  };
  return tied(upper, lower) && !tied(lower, upper);
}

// One DLC's layer of a path with the player's content it found there when it wrote (its backup),
// or a backup alone whose DLC no longer writes the path.
struct Unit {
  std::int64_t time = 0;
  int rank = 0;
  std::string folder;
  std::vector<Item> items;  // bottom up
  bool is_dlc() const { return !items.empty() && items.back().layer.dlc.has_value(); }
};

// A DLC that wrote over another's content lies above it whatever the file times say: a copy of
// the instance that kept no times (or lost the mark of a DLC's content) must not turn them over.
// What the path's own backups say comes first, then what another path's say; times order only
// what no backup ties together, and break a tie that goes round (two DLCs shipping the same bytes
// could each seem to lie over the other).
std::vector<Unit> ordered(const EarlierFolders& found, const std::string& path, std::vector<Unit> units) {
  auto above = [&](const Unit& upper, const Unit& lower) {
    if (!upper.is_dlc() || !lower.is_dlc() || upper.folder == lower.folder) return false;
    if (wrote_over(found, lower.folder, upper.folder, path)) return false;
    return wrote_over(found, upper.folder, lower.folder, path) || wrote_over_somewhere(found, upper.folder, lower.folder);
  };
  auto earlier = [](const Unit& a, const Unit& b) { return std::tie(a.time, a.rank, a.folder) < std::tie(b.time, b.rank, b.folder); };
  std::sort(units.begin(), units.end(), earlier);
  std::vector<Unit> out;
  while (!units.empty()) {
    auto next = std::find_if(units.begin(), units.end(), [&](const Unit& u) {
      return std::none_of(units.begin(), units.end(), [&](const Unit& v) { return above(u, v); });
    });
    if (next == units.end()) next = units.begin();
    out.push_back(std::move(*next));
    units.erase(next);
  }
  return out;
}

// The earlier releases wrote a DLC's content over another's whatever their order (an update of a
// lower DLC), and a killed removal may have put a lower DLC's content back: the DLC whose bytes
// the file holds is the one showing, and lies on top, not under a content that is gone. Only its
// layer moves: what it found when it first wrote stays where the order put it.
void lift_the_one_showing(const fs::path& instance_dir, const std::string& path, std::vector<Item>& items) {
  const auto now = internal::plain_file_sha256(instance_dir / path);
  if (items.empty() || !now || items.back().layer.sha256 == now) return;
  auto showing = std::find_if(items.rbegin(), items.rend(), [&](const Item& i) { return i.layer.dlc && i.layer.sha256 == now; });
  if (showing == items.rend()) return;
  Item lifted = std::move(*showing);
  items.erase(std::next(showing).base());
  items.push_back(std::move(lifted));
}

std::vector<Item> items_of(const fs::path& instance_dir, const EarlierFolders& found, const std::string& path) {
  std::vector<Unit> units;
  for (const auto& [folder, state] : found.states) {
    if (!state.enabled) continue;
    for (const InstalledDlcFile& f : state.files) {
      if (f.path != path) continue;
      const std::int64_t time = written_at(found, folder, path);
      units.push_back({time, 1, folder, {{time, 1, folder, {folder, f.sha256, std::nullopt}, nullptr}}});
    }
  }
  for (const Backup& b : found.backups) {
    if (b.path != path || some_package_ships(found, path, b.sha256)) continue;
    Item item{b.time, 0, b.folder, {std::nullopt, b.sha256, std::nullopt}, &b};
    // What a DLC found where it wrote lies just under its layer.
    auto own = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.is_dlc() && u.folder == b.folder; });
    if (own != units.end()) {
      own->items.insert(own->items.begin(), std::move(item));
    } else {
      units.push_back({b.time, 0, b.folder, {std::move(item)}});
    }
  }
  std::vector<Item> items;
  for (Unit& unit : ordered(found, path, std::move(units))) {
    for (Item& item : unit.items) items.push_back(std::move(item));
  }
  lift_the_one_showing(instance_dir, path, items);
  return items;
}

class RecordBuilder {
 public:
  RecordBuilder(const fs::path& instance_dir, DlcLayers& layers) : instance_dir_(instance_dir), layers_(layers) {}

  Result<void> add_path(const EarlierFolders& found, const std::string& path) {
    std::vector<Item> items = items_of(instance_dir_, found, path);
    std::vector<DlcLayer> stack;
    for (std::size_t i = 0; i < items.size(); ++i) {
      Item& item = items[i];
      if (item.backup != nullptr) {
        auto kept = keep(*item.backup);
        if (!kept) return tl::unexpected(kept.error());
        item.layer.kept = *kept;
        // Of the player's contents that meet, only the later shows again.
        if (i + 1 < items.size() && items[i + 1].rank == 0) {
          step(item.layer.sha256 == items[i + 1].layer.sha256 ? "drop" : "aside", path, *kept, item.folder);
          continue;
        }
      }
      stack.push_back(item.layer);
    }
    if (std::any_of(stack.begin(), stack.end(), [](const DlcLayer& l) { return l.dlc.has_value(); })) {
      layers_.paths[path] = std::move(stack);
    } else if (!stack.empty()) {
      settle_players(path, stack.back(), items.back().folder);
    }
    return {};
  }

 private:
  Result<std::string> keep(const Backup& backup) {
    const std::string name = std::to_string(layers_.next_kept++);
    const fs::path kept = dlc_kept_path(instance_dir_, name);
    if (auto err = internal::make_folder_no_follow(instance_dir_, kept.parent_path())) {
      return fail(ErrorKind::Io, fmt::format("读取旧版 DLC 备份失败 {}: {}", backup.file.string(), *err));
    }
    if (::link(backup.file.c_str(), kept.c_str()) != 0) {
      if (auto err = copy_plain_file(backup.file, kept, {})) {
        return fail(ErrorKind::Io, fmt::format("读取旧版 DLC 备份失败 {}: {}", backup.file.string(), *err));
      }
    }
    return name;
  }

  // No DLC holds the path: the player's latest content goes in place, or beside the file the
  // player changed since.
  void settle_players(const std::string& path, const DlcLayer& latest, const std::string& folder) {
    const fs::path target = instance_dir_ / path;
    std::error_code ec;
    const auto now = internal::plain_file_sha256(target);
    if (!fs::exists(fs::symlink_status(target, ec))) {
      layers_.pending.push_back({"put", path, latest.kept, folder, latest.sha256, std::nullopt});
    } else {
      step(now == latest.sha256 ? "drop" : "aside", path, *latest.kept, folder);
    }
  }

  void step(const std::string& op, const std::string& path, const std::string& kept, const std::string& folder) {
    layers_.pending.push_back({op, path, kept, folder, std::nullopt, std::nullopt});
  }

  const fs::path& instance_dir_;
  DlcLayers& layers_;
};

std::set<std::string> paths_to_read(const EarlierFolders& found, const DlcLayers& layers) {
  std::set<std::string> paths;
  for (const Backup& b : found.backups) paths.insert(b.path);
  for (const auto& [folder, state] : found.states) {
    if (!state.enabled) continue;
    for (const InstalledDlcFile& f : state.files) {
      if (auto path = earlier_path(f.path)) paths.insert(*path);
    }
  }
  // A path the record holds was read already, by a take-up that a kill stopped before the
  // backup folders went.
  std::erase_if(paths, [&](const std::string& p) { return layers.paths.contains(p); });
  return paths;
}

}  // namespace

fs::path dlc_backup_dir(const fs::path& instance_dir, std::string_view dlc_id) {
  return dlc_state_dir(instance_dir, dlc_id) / "backup";
}

Result<void> take_up_earlier_dlc_folders(const fs::path& instance_dir, const std::map<std::string, InstalledDlcState>& leaving,
                                         const std::set<std::string>& disabling, const platform::LogSink& log) {
  const EarlierFolders found = scan(instance_dir, leaving, disabling);
  if (!needs_take_up(instance_dir, found)) return {};
  for (const std::string& folder : found.unclaimed) {
    if (auto r = set_aside_unclaimed(instance_dir, folder, log); !r) return r;
  }
  std::error_code ec;
  const bool recorded = fs::exists(fs::symlink_status(dlc_layers_file(instance_dir), ec));
  // Copies a take-up that a kill stopped had made name no layer yet.
  if (!recorded) (void)platform::remove_all_below(instance_dir, dlc_layers_dir(instance_dir).lexically_relative(instance_dir));
  auto layers = read_dlc_layers(instance_dir);
  if (!layers) return tl::unexpected(layers.error());
  RecordBuilder builder(instance_dir, *layers);
  const std::set<std::string> paths = paths_to_read(found, *layers);
  for (const std::string& path : paths) {
    if (auto r = builder.add_path(found, path); !r) return r;
  }
  if (auto w = write_dlc_layers(instance_dir, *layers); !w) return w;
  for (const std::string& folder : found.with_backups) {
    (void)platform::remove_all_below(instance_dir, dlc_backup_dir(instance_dir, folder).lexically_relative(instance_dir));
  }
  if (!paths.empty()) internal::log_line(log, "[DLC] 已读取旧版本留下的 DLC 文件记录");
  return {};
}

}  // namespace vornic::packs
