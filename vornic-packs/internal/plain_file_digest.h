#pragma once
// What a DLC change compares a place by: the SHA-256 of the plain file there, else nothing (no
// file, a folder, a link, or one that cannot be read). Only this library includes it.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "vornic-core/sha.h"

namespace vornic::packs::internal {

inline std::optional<std::string> plain_file_sha256(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec))) return std::nullopt;
  auto d = vornic::core::sha_hex_file(vornic::core::DigestKind::Sha256, p);
  return d ? std::optional<std::string>(*d) : std::nullopt;
}

}  // namespace vornic::packs::internal
