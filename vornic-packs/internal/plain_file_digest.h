#pragma once
// What the update merge and the DLC changes compare a place by: `sha256_hex_of_file` of the plain
// file there, else nothing (no file, a folder, a link, or one that cannot be read). Only this
// library includes it.

#include <filesystem>
#include <optional>
#include <string>

#include "vornic-packs/install_manifest.h"

namespace vornic::packs::internal {

inline std::optional<std::string> plain_file_sha256(const std::filesystem::path& p) {
  auto digest = sha256_hex_of_file(p);  // refuses anything but a plain file, links included
  return digest ? std::optional<std::string>(std::move(*digest)) : std::nullopt;
}

}  // namespace vornic::packs::internal
