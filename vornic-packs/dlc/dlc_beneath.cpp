/*
 * Keeps the layer beneath the enabled DLCs for each instance path in memory. open() loads it, and
 * save(), placed() and remove() write it back. open() first deletes kept copies that nothing
 * names, then adopts any copy whose bytes changed since the record was written. place() hands out
 * a location without touching the record, and placed() must follow once the bytes are there.
 * changed_ tracks whether memory differs from disk, so a write happens only after something was
 * taken in or removed.
 */
#include "vornic-packs/dlc/dlc_beneath.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/filesystem.h"

#include "vornic-packs/dlc/internal/dlc_layer_stack.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

// A default view has an empty layer set and no root, so covers() and beneath() find nothing for
// any path.
DlcBeneath::DlcBeneath() : layers_(std::make_unique<DlcLayers>()) {}
DlcBeneath::DlcBeneath(DlcBeneath&&) noexcept = default;
DlcBeneath& DlcBeneath::operator=(DlcBeneath&&) noexcept = default;
DlcBeneath::~DlcBeneath() = default;

Result<DlcBeneath> DlcBeneath::open(const fs::path& instance_dir) {
  auto layers = read_dlc_layers(instance_dir);
  if (!layers) return tl::unexpected(layers.error());
  DlcBeneath view;
  view.root_ = instance_dir;
  *view.layers_ = std::move(*layers);
  view.remove_unrecorded_copies();
  for (const auto& [path, stack] : view.layers_->paths) {
    // Only a path an enabled DLC holds, with a kept copy beneath, is checked; a copy that cannot
    // be read yields no digest and stays as recorded.
    if (!view.covers(path)) continue;
    const DlcLayer* under = view.beneath(path);
    if (under == nullptr || !under->kept) continue;
    auto now = internal::plain_file_sha256(dlc_kept_path(instance_dir, *under->kept));
    // The adopted change stays in memory until save(), which the caller must call.
    if (now && now != under->sha256) view.take_in(path, *under->kept);
  }
  return view;
}

void DlcBeneath::remove_unrecorded_copies() const {
  std::set<std::string> named;
  for (const auto& [path, stack] : layers_->paths) {
    for (const DlcLayer& layer : stack) {
      if (layer.kept) named.insert(*layer.kept);
    }
  }
  // Copies named by pending steps of an unfinished DLC change count as named, so they survive.
  for (const DlcLayerStep& step : layers_->pending) {
    if (step.kept) named.insert(*step.kept);
  }
  auto names = platform::list_dir_sorted(dlc_kept_path(root_, ""));
  // A kept folder that is missing or cannot be listed leaves nothing to remove.
  if (!names) return;
  for (const std::string& name : *names) {
    // Only a copy's own name: a number. A temporary file beside them is the record writer's to clear.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (named.contains(name)) continue;
    (void)platform::remove_file_below(root_, dlc_kept_path(root_, name).lexically_relative(root_));
  }
}

bool DlcBeneath::covers(const std::string& rel) const {
  auto found = layers_->paths.find(rel);
  return found != layers_->paths.end() && holds_dlc_layer(found->second);
}

const DlcLayer* DlcBeneath::beneath(const std::string& rel) const {
  auto found = layers_->paths.find(rel);
  return found == layers_->paths.end() ? nullptr : layer_beneath(found->second);
}

std::optional<std::string> DlcBeneath::digest(const std::string& rel) const {
  const DlcLayer* under = beneath(rel);
  // A layer with no recorded digest yields none, even when a kept copy exists.
  if (under == nullptr || !under->sha256) return std::nullopt;
  // The copy is what shows once the DLCs leave; one that is gone leaves nothing to show.
  if (under->kept) return internal::plain_file_sha256(dlc_kept_path(root_, *under->kept));
  return under->sha256;
}

std::string DlcBeneath::place(const std::string& rel) {
  std::string kept;
  if (const DlcLayer* under = beneath(rel); under != nullptr && under->kept) {
    kept = *under->kept;
  } else {
    // A new name is taken in memory only, the record changes once bytes land there (placed()),
    // and it stays the path's: two writers of one path (a core archive's file and a download)
    // write one copy, and none is left that no layer names.
    auto [named, fresh] = named_.try_emplace(rel);
    // new_kept_name() runs once per path; later calls reuse the stored name.
    if (fresh) named->second = new_kept_name(*layers_);
    kept = named->second;
  }
  // The path is returned relative to the instance with forward slashes; placed() reduces it back
  // to the copy's file name.
  return dlc_kept_path(root_, kept).lexically_relative(root_).generic_string();
}

void DlcBeneath::take_in(const std::string& rel, const std::string& kept) {
  auto now = internal::plain_file_sha256(dlc_kept_path(root_, kept));
  if (!now) return;
  // operator[] gives an empty stack for a path the record lacked.
  std::vector<DlcLayer>& stack = layers_->paths[rel];
  if (DlcLayer* under = layer_beneath(stack)) {
    // Same bytes, same copy and already the pack's means nothing changes, and changed_ keeps its
    // value.
    if (under->sha256 == now && under->kept == kept && under->pack == true) return;
    under->sha256 = std::move(now);
    under->kept = kept;
    under->pack = true;
  } else {
    // With nothing beneath, the new layer goes at the front of the stack, the position remove()
    // treats as beneath.
    stack.insert(stack.begin(), DlcLayer{std::nullopt, std::move(now), kept, true});
  }
  changed_ = true;
}

Result<void> DlcBeneath::placed(const std::string& rel, const std::string& place) {
  // `place` is the string place() returned, so its file name is the kept copy's name.
  take_in(rel, fs::path(place).filename().string());
  return save();
}

Result<void> DlcBeneath::remove(const std::string& rel) {
  auto found = layers_->paths.find(rel);
  if (found == layers_->paths.end() || layer_beneath(found->second) == nullptr) return {};
  // The layer beneath is the stack's front; its copy name is saved before the erase.
  const std::optional<std::string> kept = found->second.front().kept;
  found->second.erase(found->second.begin());
  changed_ = true;
  // A failed write returns before the copy is deleted, so the record on disk never names a missing
  // copy.
  if (auto saved = save(); !saved) return saved;
  if (kept) {
    std::error_code ec;
    // An error deleting the copy is ignored; a copy left behind is unnamed, and the next open()
    // may clear it.
    fs::remove(dlc_kept_path(root_, *kept), ec);
  }
  return {};
}

Result<void> DlcBeneath::save() {
  if (!changed_) return {};
  if (auto written = write_dlc_layers(root_, *layers_); !written) return written;
  // changed_ clears only after a successful write, so a failed write is tried again by the next
  // save().
  changed_ = false;
  return {};
}

}  // namespace vornic::packs
