#include "vornic-loaders/neoforge/installer_reader.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "vornic-loaders/zip_entry_text.h"

namespace vornic::loaders::neoforge {

namespace {

constexpr std::string_view kProfileEntry = "install_profile.json";
constexpr std::string_view kVersionEntry = "version.json";

template <class T>
QueryResult<T> decode_entry(const ZipEntryText& entry, std::string_view name) {
  if (!entry.found) return query_fail(QueryErrorKind::MissingField, fmt::format("{} in installer JAR", name));
  if (entry.read_error) {
    return query_fail(QueryErrorKind::Conversion, fmt::format("Failed to read {}: {}", name, *entry.read_error));
  }
  auto decoded = core::json::decode_text<T>(entry.text);
  if (!decoded) return query_fail(QueryErrorKind::JsonParse, decoded.error().message);
  return std::move(*decoded);
}

}  // namespace

QueryResult<std::pair<NeoForgeMetaData, NeoForgeVersionMeta>> read_neoforge_installer(
    const std::filesystem::path& installer) {
  const std::array<std::string_view, 2> names{kProfileEntry, kVersionEntry};
  auto entries = read_zip_entry_texts(installer, names);
  if (!entries) {
    const bool opening = entries.error().stage == ZipOpenError::Stage::OpenFile;
    return query_fail(QueryErrorKind::Conversion,
                      fmt::format("{}: {}", opening ? "Failed to open installer JAR" : "Failed to open ZIP archive",
                                  entries.error().message));
  }
  auto profile = decode_entry<NeoForgeMetaData>((*entries)[0], kProfileEntry);
  if (!profile) return tl::unexpected(std::move(profile.error()));
  auto version = decode_entry<NeoForgeVersionMeta>((*entries)[1], kVersionEntry);
  if (!version) return tl::unexpected(std::move(version.error()));
  return std::pair{std::move(*profile), std::move(*version)};
}

}  // namespace vornic::loaders::neoforge
