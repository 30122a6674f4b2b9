#include "vornic-packs/pack_file_places.h"

#include <utility>

#include "vornic-packs/internal/plain_file_digest.h"

namespace vornic::packs {

namespace fs = std::filesystem;

PackFilePlaces::PackFilePlaces(fs::path instance_dir) : root_(std::move(instance_dir)) {}

Result<PackFilePlaces> PackFilePlaces::open(const fs::path& instance_dir) {
  auto beneath = DlcBeneath::open(instance_dir);
  if (!beneath) return tl::unexpected(beneath.error());
  PackFilePlaces places(instance_dir);
  places.beneath_ = std::move(*beneath);
  return places;
}

bool PackFilePlaces::beneath_dlcs(const std::string& rel) const { return beneath_.covers(rel); }

std::optional<std::string> PackFilePlaces::standing(const std::string& rel) const {
  if (beneath_.covers(rel)) return beneath_.digest(rel);
  return internal::plain_file_sha256(root_ / rel);
}

fs::path PackFilePlaces::place(const std::string& rel) {
  if (beneath_.covers(rel)) return beneath_.place(rel);
  return rel;
}

Result<void> PackFilePlaces::placed(const std::string& rel) {
  if (!beneath_.covers(rel)) return {};
  return beneath_.placed(rel);
}

Result<void> PackFilePlaces::remove_beneath(const std::string& rel) { return beneath_.remove(rel); }

Result<void> PackFilePlaces::save() { return beneath_.save(); }

}  // namespace vornic::packs
