#pragma once
// Reads the install profile and the version document out of a NeoForge installer JAR. Only
// reads: nothing is extracted and nothing is run.

#include <filesystem>
#include <utility>

#include "vornic-loaders/neoforge/neoforge_profile.h"
#include "vornic-loaders/query_error.h"

namespace vornic::loaders::neoforge {

// Blocking. Failures, in the order the steps run:
//   Conversion "Failed to open installer JAR: {os}" / "Failed to open ZIP archive: {zip}";
//   MissingField "install_profile.json in installer JAR" (absent, not at the root, encrypted);
//   Conversion "Failed to read install_profile.json: {e}" (damaged data, CRC, not UTF-8);
//   JsonParse (the reader's text with line and column);
//   then the same three for "version.json".
QueryResult<std::pair<NeoForgeMetaData, NeoForgeVersionMeta>> read_neoforge_installer(
    const std::filesystem::path& installer);

}  // namespace vornic::loaders::neoforge
