#pragma once
// What the update merge and the DLC changes compare a place by: the SHA-256 of the plain file
// there, else nothing (no file, a folder, a link, or one that cannot be read). Only this library
// includes it.

#include <filesystem>
#include <optional>
#include <string>

#include "vornic-core/sha.h"

namespace vornic::packs::internal {

inline std::optional<std::string> plain_file_sha256(const std::filesystem::path& p) {
  auto digest = core::hash_plain_file(core::DigestKind::Sha256, p);
  return digest ? std::optional<std::string>(std::move(*digest)) : std::nullopt;
}

}  // namespace vornic::packs::internal
