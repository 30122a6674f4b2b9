/*
 * Routes each instance-relative pack path to one of two stores. When beneath_ covers the path, it
 * goes to the DLC layer store; otherwise it goes to the plain file under root_. Every method
 * checks covers(rel) first, so standing, place, placed and remove all agree on a path's route. Use
 * open to load the layer record, because the plain constructor leaves beneath_
 * default-constructed.
 */
#include "vornic-packs/pack_file_places.h"

#include <utility>

#include "platform/filesystem.h"
#include "vornic-packs/internal/no_follow_walk.h"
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
  // Beneath a DLC the digest comes from the layer rather than the file in place, which holds the
  // DLC's own bytes.
  if (beneath_.covers(rel)) return beneath_.digest(rel);
  return internal::plain_file_sha256(root_ / rel);
}

std::optional<std::string> PackFilePlaces::link_above(const std::string& rel) const {
  if (beneath_.covers(rel)) return std::nullopt;
  return internal::link_above(root_, rel);
}

fs::path PackFilePlaces::place(const std::string& rel) {
  if (beneath_.covers(rel)) return beneath_.place(rel);
  return rel;
}

Result<void> PackFilePlaces::placed(const std::string& rel, const fs::path& place) {
  // A plain path needs no record: the bytes written at rel are already the pack's file.
  if (!beneath_.covers(rel)) return {};
  return beneath_.placed(rel, place.generic_string());
}

Result<void> PackFilePlaces::remove(const std::string& rel) {
  if (beneath_.covers(rel)) return beneath_.remove(rel);
  (void)platform::remove_file_below(root_, rel);
  return {};
}

Result<void> PackFilePlaces::save() { return beneath_.save(); }

}  // namespace vornic::packs
