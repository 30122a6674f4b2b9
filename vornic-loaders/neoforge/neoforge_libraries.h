#pragma once
// Library rules of the NeoForge merge: keys, the ordered merge, the records made from installer
// documents, and the JVM argument rewrites.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-loaders/neoforge/neoforge_profile.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders::neoforge {

// Pieces p0:p1:p2[:p3...]: four or more give "p0:p1:p3" (the version left out), two or three
// give "p0:p1", fewer the whole coordinate.
std::string neoforge_library_key(std::string_view coordinate);

// False for "net.neoforged:neoforge:client" and "net.neoforged:neoforge:universal".
bool is_not_neoforge_main_artifact(std::string_view coordinate);
// False only for "net.neoforged:neoforge:universal".
bool is_not_neoforge_universal(std::string_view coordinate);

// The base list with each added library replacing the base entry of the same key in place
// (the later of two base entries when both share it), or appended; base order never changes.
std::vector<Library> merge_neoforge_libraries(std::vector<Library> base, const std::vector<Library>& added);

// A library record from an installer document: its artifact's url, path, sha1 and size. The
// path is checked before it can become a file path (Conversion when it is not safe).
QueryResult<Library> library_record(const NeoForgeLibrary& library);
QueryResult<std::vector<Library>> library_records(const std::vector<NeoForgeLibrary>& libraries);

// The client-extra library named by the profile's "MC_EXTRA" data entry ("[g:a:v(:c)(@ext)]"),
// with a path and nothing else; nothing when there is no usable entry. Conversion for a path
// that is not safe.
QueryResult<std::optional<Library>> client_extra_library(const NeoForgeMetaData& profile);

// The version document's JVM list as the instance launches it: the first "-DignoreList=" element
// loses empty items and "${version_name}.jar"; "-Dminecraft.client.jar=..." is put first when
// no element sets it.
std::vector<std::string> neoforge_jvm_arguments(std::vector<std::string> jvm);

// Whether `game_version` is at most 1.20.1 by dotted-number comparison (1.20 and 1.19.4 are;
// 1.20.2 and 1.21 are not); nothing when either text is not a dotted number.
std::optional<bool> is_legacy_neoforge(std::string_view game_version);

}  // namespace vornic::loaders::neoforge
