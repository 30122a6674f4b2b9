#include "vornic-packs/dlc/dlc_beneath.h"

#include <charconv>
#include <system_error>

#include "platform/filesystem.h"

#include "vornic-packs/dlc/internal/dlc_layer_stack.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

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
    if (!view.covers(path)) continue;
    const DlcLayer* under = view.beneath(path);
    if (under == nullptr || !under->kept) continue;
    auto now = internal::plain_file_sha256(dlc_kept_path(instance_dir, *under->kept));
    if (now && now != under->sha256) view.take_in(path);
  }
  return view;
}

void DlcBeneath::remove_unrecorded_copies() const {
  const fs::path kept = dlc_kept_path(root_, "");
  auto names = platform::list_dir_sorted(kept);
  if (!names) return;
  for (const std::string& name : *names) {
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (ec != std::errc() || end != name.data() + name.size() || number < layers_->next_kept) continue;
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
  if (auto fresh = fresh_.find(rel); fresh != fresh_.end()) {
    return internal::plain_file_sha256(dlc_kept_path(root_, fresh->second));
  }
  const DlcLayer* under = beneath(rel);
  if (under == nullptr || !under->sha256) return std::nullopt;
  // The copy is what shows once the DLCs leave; one that is gone leaves nothing to show.
  if (under->kept) return internal::plain_file_sha256(dlc_kept_path(root_, *under->kept));
  return under->sha256;
}

std::string DlcBeneath::place(const std::string& rel) {
  handed_.insert(rel);
  std::string kept;
  if (const DlcLayer* under = beneath(rel); under != nullptr && under->kept) {
    kept = *under->kept;
  } else if (auto fresh = fresh_.find(rel); fresh != fresh_.end()) {
    kept = fresh->second;
  } else {
    kept = new_kept_name(*layers_);
    fresh_.emplace(rel, kept);
  }
  return dlc_kept_path(root_, kept).lexically_relative(root_).generic_string();
}

void DlcBeneath::take_in(const std::string& rel) {
  std::vector<DlcLayer>& stack = layers_->paths[rel];
  DlcLayer* under = layer_beneath(stack);
  std::optional<std::string> kept;
  if (auto fresh = fresh_.find(rel); fresh != fresh_.end()) {
    kept = fresh->second;
  } else if (under != nullptr) {
    kept = under->kept;
  }
  if (!kept) return;
  auto now = internal::plain_file_sha256(dlc_kept_path(root_, *kept));
  if (!now) return;  // nothing written there (yet)
  // Only an update or a repair writes a kept copy's bytes: what lies beneath is the pack's now.
  if (under != nullptr) {
    if (under->sha256 == now && under->kept == kept && under->pack) return;
    under->sha256 = std::move(now);
    under->kept = kept;
    under->pack = true;
  } else {
    stack.insert(stack.begin(), DlcLayer{std::nullopt, std::move(now), kept, true});
  }
  fresh_.erase(rel);
  changed_ = true;
}

Result<void> DlcBeneath::placed(const std::string& rel) {
  take_in(rel);
  return save();
}

Result<void> DlcBeneath::remove(const std::string& rel) {
  std::optional<std::string> kept;
  if (auto fresh = fresh_.find(rel); fresh != fresh_.end()) {
    kept = fresh->second;
    fresh_.erase(fresh);
  }
  auto found = layers_->paths.find(rel);
  if (found != layers_->paths.end() && layer_beneath(found->second) != nullptr) {
    if (!kept) kept = found->second.front().kept;
    found->second.erase(found->second.begin());
    changed_ = true;
    if (auto saved = save(); !saved) return saved;
  }
  if (kept) {
    std::error_code ec;
    fs::remove(dlc_kept_path(root_, *kept), ec);
  }
  return {};
}

Result<void> DlcBeneath::save() {
  for (const std::string& rel : handed_) take_in(rel);
  handed_.clear();
  if (!changed_) return {};
  if (auto written = write_dlc_layers(root_, *layers_); !written) return written;
  changed_ = false;
  return {};
}

}  // namespace vornic::packs
