#pragma once
// Loader installer JARs (NeoForge, Forge) are code the launcher runs, so a copy on disk is only
// taken when its SHA-1 equals the digest the Maven repository publishes beside it (".sha1").
// Without that digest nothing is used: the check fails closed. New copies arrive under a
// temporary name and are renamed into place only after they match, so the final name never
// holds a file that failed the check.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "vornic-core/http_client.h"
#include "vornic-loaders/query_error.h"

namespace vornic::loaders {

// `directory` / `name` when `name` (built from a loader or game version) is one plain file name:
// no separator, no "..", no NUL. Otherwise Conversion "Installer file name is not safe: {name}".
QueryResult<std::filesystem::path> installer_file_in(const std::filesystem::path& directory,
                                                     std::string_view name);

// GET "{url}.sha1": a 2xx answer whose first token is 40 hex digits. Anything else (no answer,
// another status, no such token) is Conversion "Failed to fetch SHA1 from Maven"; a stop
// request is Cancelled.
QueryResult<std::string> fetch_published_sha1(const core::HttpClient& client, std::string_view url,
                                              std::stop_token stop);

// Whether the file's SHA-1 equals `sha1` (ASCII case ignored). A file that cannot be read (a
// missing one too) is Conversion "Failed to verify SHA1: {os}".
QueryResult<bool> file_has_sha1(const std::filesystem::path& path, std::string_view sha1);

// Makes `target` hold the installer published at `url`: fetches the digest first; keeps an
// existing file that matches; else tries `local_copy` when given, else downloads. Gives the
// digest, so the caller can check the file again right before it runs it.
QueryResult<std::string> ensure_checked_installer(const core::HttpClient& client, std::string_view url,
                                                  const std::filesystem::path& target,
                                                  const std::optional<std::filesystem::path>& local_copy,
                                                  std::stop_token stop);

}  // namespace vornic::loaders
