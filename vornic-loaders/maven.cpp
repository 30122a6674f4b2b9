#include "vornic-loaders/maven.h"

#include <charconv>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "vornic-core/http_status.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/text.h"
#include "vornic-loaders/internal/concurrent.h"
#include "vornic-loaders/library_merge.h"

namespace vornic::loaders {

namespace {

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '!' || c > '~') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> published_sha1(const core::HttpClient& client, const std::string& url,
                                          std::stop_token stop) {
  auto response = client.get(url + ".sha1", {}, stop);
  if (!response || !core::is_success_status(response->status)) return std::nullopt;
  return parse_published_sha1(response->body);
}

std::optional<std::uint64_t> declared_size(const core::HttpClient& client, const std::string& url,
                                           std::stop_token stop) {
  auto response = client.head(url, {}, stop);
  if (!response) return std::nullopt;
  return parse_content_length(response->header("content-length"));
}

}  // namespace

std::string artifact_key(std::string_view name) {
  auto pieces = core::split(name, ':');
  if (pieces.size() < 2) return std::string(name);
  return fmt::format("{}:{}", pieces[0], pieces[1]);
}

namespace {

// "group/dirs/artifact/version/artifact-version.jar" for three or more pieces (a classifier is
// ignored); nothing with fewer.
std::optional<std::string> maven_jar_path(std::string_view name) {
  auto pieces = core::split(name, ':');
  if (pieces.size() < 3) return std::nullopt;
  std::string group(pieces[0]);
  for (char& c : group) {
    if (c == '.') c = '/';
  }
  return fmt::format("{}/{}/{}/{}-{}.jar", group, pieces[1], pieces[2], pieces[1], pieces[2]);
}

}  // namespace

QueryResult<std::string> checked_library_path(std::string_view path) {
  auto safe = core::safe_relative_path(path);
  if (!safe) return query_fail(QueryErrorKind::Conversion, fmt::format("Library path is not safe: {}", path));
  return safe->generic_string();
}

std::optional<std::string> parse_published_sha1(std::string_view body) {
  std::size_t start = 0;
  while (start < body.size() && core::is_ascii_blank(body[start])) ++start;
  std::size_t end = start;
  while (end < body.size() && !core::is_ascii_blank(body[end])) ++end;
  if (end - start != 40) return std::nullopt;
  return std::string(body.substr(start, end - start));
}

std::vector<Library> merge_by_artifact_key(const std::vector<Library>& base,
                                           const std::vector<Library>& added) {
  // Merging the base into nothing first makes its own repeated keys one entry each.
  return merge_libraries_by_key(merge_libraries_by_key({}, base, artifact_key), added, artifact_key);
}

namespace {

// A library record: path from the coordinate, address = base + "/" + path, and the SHA-1 and
// size the profile gives; a missing one is asked of the repository (GET of "{url}.sha1",
// accepted only with a 2xx status; HEAD of the address, "content-length" taken whatever the
// status) and stays absent when the answer is unusable. Fails only for a path that is not safe
// (or on a stop request).
QueryResult<Library> resolve_maven_library(const MavenLibrarySource& source,
                                           const core::HttpClient& client, std::stop_token stop) {
  Library lib;
  lib.name = source.name;
  lib.path = "";
  lib.url = "";
  if (auto path = maven_jar_path(source.name)) {
    auto checked = checked_library_path(*path);
    if (!checked) return tl::unexpected(checked.error());
    std::string_view base = source.base;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    lib.url = fmt::format("{}/{}", base, *checked);
    lib.path = std::move(*checked);
  }
  lib.sha1 = source.sha1;
  lib.size = source.size;
  if (lib.url->empty() || (lib.sha1 && lib.size)) return lib;

  // The two questions go out together.
  std::jthread size_request;
  if (!lib.size) {
    size_request = std::jthread([&] { lib.size = declared_size(client, *lib.url, stop); });
  }
  if (!lib.sha1) lib.sha1 = published_sha1(client, *lib.url, stop);
  if (size_request.joinable()) size_request.join();
  if (stop.stop_requested()) return query_fail(QueryErrorKind::Cancelled);
  return lib;
}

}  // namespace

QueryResult<std::vector<Library>> resolve_maven_libraries(const std::vector<MavenLibrarySource>& sources,
                                                          const core::HttpClient& client,
                                                          std::stop_token stop) {
  std::vector<std::optional<QueryResult<Library>>> results(sources.size());
  internal::for_each_concurrently(sources.size(), [&](std::size_t i) {
    results[i].emplace(resolve_maven_library(sources[i], client, stop));
  });
  std::vector<Library> libraries;
  libraries.reserve(sources.size());
  for (auto& r : results) {
    if (!*r) return tl::unexpected(std::move(r->error()));
    libraries.push_back(std::move(**r));
  }
  return libraries;
}

}  // namespace vornic::loaders
