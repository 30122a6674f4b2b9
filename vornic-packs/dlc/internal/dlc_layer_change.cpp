#include "vornic-packs/dlc/internal/dlc_layer_change.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/pack_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/dlc/internal/dlc_journal.h"
#include "vornic-packs/dlc/internal/dlc_layer_stack.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/install_manifest.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// The recorded path as a place inside the instance; none for one that would leave it or is the
// launcher's own.
std::optional<fs::path> recorded_place(const std::string& path) {
  auto relative = core::read_recorded_pack_path(path);
  if (!relative || core::is_launcher_state_path(relative->generic_string())) return std::nullopt;
  return *relative;
}

// True when a folder on the way to root/relative is a symbolic link: the place is not the DLC's
// to write.
bool link_on_way(const fs::path& root, const fs::path& relative) {
  return internal::first_link_below(root, relative.parent_path()).has_value();
}

// A process killed while a step wrote a file (the lower DLC's content from its package, a kept
// copy copied across file systems) left its temporary file beside the step's place or beside
// where the step moves the kept copy: those of processes no longer running go before the steps
// run again. No folder behind a symbolic link is looked into.
void sweep_beside_steps(const fs::path& instance_dir, const std::vector<DlcLayerStep>& steps) {
  std::set<fs::path> folders;
  auto beside = [&](const std::optional<fs::path>& place) {
    if (place && !link_on_way(instance_dir, *place)) folders.insert((instance_dir / *place).parent_path());
  };
  for (const DlcLayerStep& step : steps) {
    beside(recorded_place(step.path));
    if (step.to) {
      auto to = core::read_recorded_pack_path(*step.to);
      beside(to ? std::optional<fs::path>(*to) : std::nullopt);
    }
  }
  for (const fs::path& folder : folders) core::remove_stale_temp_files(folder);
}

}  // namespace

DlcLayerChange::DlcLayerChange(fs::path instance_dir, std::string dlc_id, DlcJournal* journal, const platform::LogSink& log,
                               DlcChangeFaults faults, DlcLayers layers)
    : instance_dir_(std::move(instance_dir)), dlc_id_(std::move(dlc_id)), journal_(journal), log_(log),
      faults_(std::move(faults)), layers_(std::move(layers)) {}

Result<DlcLayerChange> DlcLayerChange::open(const fs::path& instance_dir, std::string dlc_id, DlcJournal* journal,
                                            const platform::LogSink& log, const DlcChangeFaults& faults) {
  auto layers = read_dlc_layers(instance_dir);
  if (!layers) return tl::unexpected(layers.error());
  DlcLayerChange change(instance_dir, std::move(dlc_id), journal, log, faults, std::move(*layers));
  if (!change.layers_.pending.empty()) {
    sweep_beside_steps(instance_dir, change.layers_.pending);
    if (auto done = change.do_announced(); !done) return tl::unexpected(done.error());
  }
  return change;
}

Result<std::vector<DlcLayerStep>> DlcLayerChange::plan_leaving(const fs::path& instance_dir, const std::string& dlc_id,
                                                               const platform::LogSink& log) {
  auto layers = read_dlc_layers(instance_dir);
  if (!layers) return tl::unexpected(layers.error());
  // Without a journal every step is only announced in memory; the record is never written.
  DlcLayerChange change(instance_dir, dlc_id, nullptr, log, {}, std::move(*layers));
  for (const std::string& path : change.paths_of(dlc_id)) {
    if (auto left = change.leave(path); !left) return tl::unexpected(left.error());
  }
  return std::move(change.layers_.pending);
}

bool DlcLayerChange::announces() const { return journal_ == nullptr || journal_->completion().has_value(); }

std::vector<std::string> DlcLayerChange::paths_of(const std::string& id) const {
  std::vector<std::string> out;
  for (const auto& [path, stack] : layers_.paths) {
    if (std::any_of(stack.begin(), stack.end(), [&](const DlcLayer& l) { return l.dlc == id; })) out.push_back(path);
  }
  return out;
}

Result<void> DlcLayerChange::add(DlcLayerStep step) {
  if (announces()) {
    layers_.pending.push_back(std::move(step));
    return {};
  }
  return apply(step);
}

Result<void> DlcLayerChange::will_write(const std::string& path, const std::string& sha256) {
  std::vector<DlcLayer>& stack = layers_.paths[path];
  const bool first = stack.empty();
  take_in_players_change(stack, internal::plain_file_sha256(instance_dir_ / path));
  // The first DLC over a file the pack listed at these bytes goes over the pack's file.
  if (first && !stack.empty() && listed_digest(path) == stack.front().sha256) stack.front().pack = true;
  for (std::size_t at = stack.size(); at-- > 0;) {
    if (stack[at].dlc == dlc_id_) {
      if (auto r = remove_layer(stack, at, path); !r) return r;
    }
  }
  if (!stack.empty() && is_players(stack.back()) && stack.back().sha256 && !stack.back().kept) {
    stack.back().kept = new_kept_name(layers_);
    if (auto r = add({"keep", path, stack.back().kept, std::nullopt, stack.back().sha256, std::nullopt}); !r) return r;
  }
  stack.push_back({dlc_id_, sha256, std::nullopt});
  return {};
}

// Takes the layer at `at` (not the top) out of the stack; two of the player's layers that meet
// then keep only the upper, the lower set aside beside the file when its content differs.
Result<void> DlcLayerChange::remove_layer(std::vector<DlcLayer>& stack, std::size_t at, const std::string& path) {
  stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(at));
  if (at == 0 || at >= stack.size() || !is_players(stack[at - 1]) || !is_players(stack[at])) return {};
  const DlcLayer lower = stack[at - 1];
  stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(at - 1));
  if (!lower.kept) return {};
  return add({std::string(meeting_step(lower, stack[at - 1])), path, lower.kept, dlc_id_, lower.sha256, std::nullopt});
}

// After the top layer, which the file held (`leaving`), left: the new top shows.
Result<void> DlcLayerChange::show_top(std::vector<DlcLayer>& stack, const std::string& path,
                                      const std::optional<std::string>& now, const std::optional<std::string>& leaving) {
  if (!stack.empty() && stack.back().sha256 == now && now) return {};
  if (stack.empty() || (is_players(stack.back()) && !stack.back().kept)) {
    return add({"delete", path, std::nullopt, std::nullopt, leaving, std::nullopt});
  }
  DlcLayer& top = stack.back();
  if (!is_players(top)) return add({"put", path, std::nullopt, top.dlc, top.sha256, now});
  auto kept = std::exchange(top.kept, std::nullopt);
  return add({"put", path, kept, dlc_id_, top.sha256, now});
}

Result<bool> DlcLayerChange::leave(const std::string& path) {
  auto found = layers_.paths.find(path);
  if (found == layers_.paths.end()) return false;
  std::vector<DlcLayer>& stack = found->second;
  auto own = std::find_if(stack.rbegin(), stack.rend(), [&](const DlcLayer& l) { return l.dlc == dlc_id_; });
  if (own == stack.rend()) return false;
  std::size_t at = static_cast<std::size_t>(stack.rend() - own) - 1;
  const auto place = recorded_place(path);
  if (!place || link_on_way(instance_dir_, *place)) {
    if (auto r = give_up_place(path, at); !r) return tl::unexpected(r.error());
    return false;
  }
  const std::optional<std::string> now = internal::plain_file_sha256(instance_dir_ / *place);
  take_in_players_change(stack, now);
  bool taken = false;
  if (at + 1 == stack.size()) {
    const std::optional<std::string> leaving = stack.back().sha256;
    stack.pop_back();
    taken = now && now == leaving && !(!stack.empty() && stack.back().sha256 == now);
    if (auto r = show_top(stack, path, now, leaving); !r) return tl::unexpected(r.error());
  } else if (auto r = remove_layer(stack, at, path); !r) {
    return tl::unexpected(r.error());
  }
  if (!holds_dlc_layer(stack)) {
    if (auto r = settle_players(path, now); !r) return tl::unexpected(r.error());
  }
  return taken;
}

// No DLC holds the path any more: the player's latest content is in place (the top layer, shown
// already, or the file the player changed), the older ones set aside, and the path leaves the
// record.
Result<void> DlcLayerChange::settle_players(const std::string& path, const std::optional<std::string>& now) {
  std::vector<DlcLayer> stack = std::move(layers_.paths[path]);
  layers_.paths.erase(path);
  if (stack.empty()) return {};
  const DlcLayer top = stack.back();
  stack.pop_back();
  for (const DlcLayer& lower : stack) {
    if (!lower.kept) continue;
    if (auto r = add({std::string(meeting_step(lower, top)), path, lower.kept, dlc_id_, lower.sha256, std::nullopt}); !r) {
      return r;
    }
  }
  if (top.kept) return add({"put", path, top.kept, dlc_id_, top.sha256, now});
  return {};
}

// A place behind a symbolic link is not retried: the layer leaves, and once no DLC holds the
// path, what the player had there goes to the set-aside folder, named in the log.
Result<void> DlcLayerChange::give_up_place(const std::string& path, std::size_t at) {
  std::vector<DlcLayer>& stack = layers_.paths[path];
  stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(at));
  if (holds_dlc_layer(stack)) return {};
  std::vector<DlcLayer> left = std::move(stack);
  layers_.paths.erase(path);
  for (const DlcLayer& layer : left) {
    if (!layer.kept) continue;
    if (auto r = add({"stow", path, layer.kept, dlc_id_, layer.sha256, std::nullopt}); !r) return r;
  }
  return {};
}

std::optional<std::string> DlcLayerChange::listed_digest(const std::string& path) {
  if (!listed_) listed_ = read_install_manifest(instance_dir_).value_or(std::map<std::string, std::string>{});
  auto found = listed_->find(path);
  if (found == listed_->end()) return std::nullopt;
  return found->second;
}

Result<void> DlcLayerChange::commit() {
  if (!announces() || layers_.pending.empty()) return write_record();
  if (auto w = write_record(); !w) return w;
  return do_announced();
}

Result<void> DlcLayerChange::do_announced() {
  for (DlcLayerStep& step : layers_.pending) {
    doing_ = &step;
    auto r = apply(step);
    doing_ = nullptr;
    if (!r) return r;
  }
  layers_.pending.clear();
  return write_record();
}

Result<void> DlcLayerChange::write_record() {
  const fs::path file = dlc_layers_file(instance_dir_);
  const bool empty = dlc_layers_empty(layers_);
  const auto after = empty ? std::nullopt
                           : std::optional<std::string>(core::sha_hex(core::DigestKind::Sha256, dlc_layers_text(layers_)));
  if (auto noted = note(file, after); !noted) return noted;
  if (!empty) {
    if (auto noted = journal_ ? journal_->will_make_dirs(instance_dir_, fs::path(".quenvar") / "dlc-layers") : Result<void>{};
        !noted) {
      return noted;
    }
  }
  return write_dlc_layers(instance_dir_, layers_);
}

}  // namespace vornic::packs
