#include "vornic-loaders/installer_jar.h"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/download.h"
#include "vornic-core/download_error.h"
#include "vornic-core/http_status.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
#include "vornic-core/validator.h"
#include "vornic-loaders/maven.h"

namespace vornic::loaders {

namespace fs = std::filesystem;

QueryResult<fs::path> installer_file_in(const fs::path& directory, std::string_view name) {
  if (!core::is_plain_file_name(name)) return query_fail(QueryErrorKind::Conversion, fmt::format("Installer file name is not safe: {}", name));
  return directory / std::string(name);
}

QueryResult<std::string> fetch_published_sha1(const core::HttpClient& client, std::string_view url,
                                              std::stop_token stop) {
  auto response = client.get(fmt::format("{}.sha1", url), {}, stop);
  if (!response && response.error().kind == core::ErrorKind::Cancelled) {
    return query_fail(QueryErrorKind::Cancelled);
  }
  // No answer at all is the network's fault, so an installed instance can launch from what it
  // kept; an answer without a usable digest is a refusal.
  if (!response) return query_fail(QueryErrorKind::Network, "Failed to fetch SHA1 from Maven");
  if (core::is_success_status(response->status)) {
    auto token = parse_published_sha1(response->body);
    if (token && core::is_hex_digest(*token, 40)) return std::move(*token);
  }
  return query_fail(QueryErrorKind::Conversion, "Failed to fetch SHA1 from Maven");
}

QueryResult<bool> file_has_sha1(const fs::path& path, std::string_view sha1) {
  auto same = core::verify_file_digest(core::DigestKind::Sha1, path, sha1);
  if (!same) return query_fail(QueryErrorKind::Conversion, fmt::format("Failed to verify SHA1: {}", same.error().text(path)));
  return *same;
}

namespace {

// Downloads `url` to a temporary name beside `target`, hashing while it streams, and renames it
// over `target` when it matches. Errors: Conversion "Downloaded installer has invalid SHA1",
// Conversion "Failed to download installer: {e}" ({e} "HTTP request failed: ..." or
// "IO error: ..."), Cancelled.
QueryResult<void> download_checked_installer(const core::HttpClient& client, std::string_view url,
                                             const fs::path& target, std::string_view sha1,
                                             std::stop_token stop) {
  core::FileSink sink(target);
  core::DigestValidator digest(core::DigestKind::Sha1, std::string(sha1));
  const std::array<core::Validator*, 1> validators{&digest};
  auto done = core::download(client, core::Request{std::string(url), {}}, sink, validators, stop);
  if (done) return {};
  switch (done.error().kind) {
    case core::ErrorKind::Cancelled:
      return query_fail(QueryErrorKind::Cancelled);
    case core::ErrorKind::Checksum:
      return query_fail(QueryErrorKind::Conversion, "Downloaded installer has invalid SHA1");
    default:
      return query_fail(QueryErrorKind::Conversion,
                        fmt::format("Failed to download installer: {}", core::to_download_error(done.error()).text()));
  }
}

// Copies `source` (another instance's copy) to a temporary name beside `target` and renames it
// into place when it matches; gives false (and leaves `target` alone) when it does not.
QueryResult<bool> install_checked_copy(const fs::path& source, const fs::path& target, std::string_view sha1) {
  auto beside = platform::unique_temp_path_beside(target);
  if (!beside) return query_fail(QueryErrorKind::Io, fmt::format("copy {} failed: {}", source.string(), beside.error().message));
  const fs::path temp = std::move(*beside);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec)) {
    std::string why = ec.message();
    fs::remove(temp, ec);
    return query_fail(QueryErrorKind::Io, fmt::format("copy {} failed: {}", source.string(), why));
  }
  auto matches = file_has_sha1(temp, sha1);
  if (!matches || !*matches) {
    fs::remove(temp, ec);
    if (!matches) return tl::unexpected(std::move(matches.error()));
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::string why = ec.message();
    fs::remove(temp, ec);
    return query_fail(QueryErrorKind::Io, fmt::format("rename to {} failed: {}", target.string(), why));
  }
  return true;
}

}  // namespace

QueryResult<std::string> ensure_checked_installer(const core::HttpClient& client, std::string_view url,
                                                  const fs::path& target,
                                                  const std::optional<fs::path>& local_copy,
                                                  std::stop_token stop) {
  auto sha1 = fetch_published_sha1(client, url, stop);
  if (!sha1) return sha1;
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // An unreadable file is replaced like a mismatching one.
    auto matches = file_has_sha1(target, *sha1);
    if (matches && *matches) return sha1;
  }
  if (local_copy) {
    auto copied = install_checked_copy(*local_copy, target, *sha1);
    if (copied && *copied) return sha1;
  }
  auto downloaded = download_checked_installer(client, url, target, *sha1, stop);
  if (!downloaded) return tl::unexpected(std::move(downloaded.error()));
  return sha1;
}

}  // namespace vornic::loaders
