#include "vornic-packs/dlc/dlc_beneath.h"

#include <algorithm>
#include <system_error>

#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

bool is_dlcs(const DlcLayer& layer) { return layer.dlc.has_value(); }

}  // namespace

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
  for (const auto& [path, stack] : view.layers_->paths) {
    if (!view.covers(path)) continue;
    const DlcLayer* under = view.beneath(path);
    if (under == nullptr || !under->kept) continue;
    auto now = internal::plain_file_sha256(dlc_kept_path(instance_dir, *under->kept));
    if (now && now != under->sha256) view.take_in(path);
  }
  return view;
}

bool DlcBeneath::covers(const std::string& rel) const {
  auto found = layers_->paths.find(rel);
  return found != layers_->paths.end() && std::any_of(found->second.begin(), found->second.end(), is_dlcs);
}

const DlcLayer* DlcBeneath::beneath(const std::string& rel) const {
  auto found = layers_->paths.find(rel);
  if (found == layers_->paths.end() || found->second.empty() || is_dlcs(found->second.front())) return nullptr;
  return &found->second.front();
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
    kept = std::to_string(layers_->next_kept++);
    fresh_.emplace(rel, kept);
  }
  return dlc_kept_path(root_, kept).lexically_relative(root_).generic_string();
}

void DlcBeneath::take_in(const std::string& rel) {
  std::vector<DlcLayer>& stack = layers_->paths[rel];
  std::optional<std::string> kept;
  if (auto fresh = fresh_.find(rel); fresh != fresh_.end()) {
    kept = fresh->second;
  } else if (!stack.empty() && !is_dlcs(stack.front())) {
    kept = stack.front().kept;
  }
  if (!kept) return;
  auto now = internal::plain_file_sha256(dlc_kept_path(root_, *kept));
  if (!now) return;  // nothing written there (yet)
  if (!stack.empty() && !is_dlcs(stack.front())) {
    if (stack.front().sha256 == now && stack.front().kept == kept) return;
    stack.front().sha256 = std::move(now);
    stack.front().kept = kept;
  } else {
    stack.insert(stack.begin(), DlcLayer{std::nullopt, std::move(now), kept});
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
  if (found != layers_->paths.end() && !found->second.empty() && !is_dlcs(found->second.front())) {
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
