#pragma once
// Maven coordinates ("group:artifact:version[:classifier]") as loader documents give them, the
// paths they name under "libraries", and the SHA-1 files Maven repositories publish beside files.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/http_client.h"
#include "vornic-loaders/query_error.h"
#include "vornic-loaders/version.h"

namespace vornic::loaders {

// The merge key of the Fabric and Quilt merges: "group:artifact" with two or more pieces,
// else the whole name (org.ow2.asm:asm:9.6 gives org.ow2.asm:asm).
std::string artifact_key(std::string_view name);

// A library path from a loader document, checked before it becomes a file path below
// "libraries": a relative path that cannot leave that folder, normalised to "/" separators.
// Failure: Conversion "Library path is not safe: {path}".
QueryResult<std::string> checked_library_path(std::string_view path);

// The digest in the body of a Maven ".sha1" file: the first white-space-separated token when it
// is exactly 40 characters long, else nothing. The token is not otherwise changed.
std::optional<std::string> parse_published_sha1(std::string_view body);

// What a Fabric or Quilt profile says of one library.
struct MavenLibrarySource {
  std::string name;
  std::string base;  // repository base address; trailing "/" are dropped
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

// The Fabric and Quilt library merge: one library per artifact_key, the last one given for a
// key winning (an added library over a base one). Kept at the position where its key first
// appeared, so the order is stable.
std::vector<Library> merge_by_artifact_key(const std::vector<Library>& base,
                                           const std::vector<Library>& added);

// Every library at once; results in the given order.
QueryResult<std::vector<Library>> resolve_maven_libraries(const std::vector<MavenLibrarySource>& sources,
                                                          const core::HttpClient& client,
                                                          std::stop_token stop);

}  // namespace vornic::loaders
