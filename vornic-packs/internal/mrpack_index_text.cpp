#include "vornic-packs/internal/mrpack_index_text.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "vornic-core/text.h"
#include "vornic-core/archive/zip_directory.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexName = "modrinth.index.json";
constexpr const char* kMissing = ".mrpack 缺少 modrinth.index.json";

bool looks_like_index(const std::string& name) {
  const std::string l = core::ascii_lower(name);
  return l.ends_with(".json") && l.find("modrinth") != std::string::npos && l.find("index") != std::string::npos;
}

tl::unexpected<Error> content_failure(const std::string& detail) {
  return fail(ErrorKind::Format, fmt::format("读取 modrinth.index.json 内容失败: {}", detail));
}

// The search over the central directory: names and positions come from it, and only the chosen
// entry's data is read, so an unreadable entry anywhere else is simply passed over.
Result<std::string> read_through_directory(const core::ZipDirectory& directory) {
  const auto& entries = directory.entries();
  // The first entry that qualifies and can be read; the first that qualified but was damaged.
  const auto find = [&](auto qualifies) {
    std::optional<std::size_t> readable, damaged;
    for (std::size_t i = 0; i < entries.size() && !readable; ++i) {
      const auto& e = entries[i];
      if (e.is_directory || !qualifies(e.name)) continue;
      if (e.is_readable()) readable = i;
      else if (!e.damage.empty() && !damaged) damaged = i;
    }
    return std::pair(readable, damaged);
  };
  auto [chosen, damaged] = find([](const std::string& name) { return name == kIndexName; });
  if (!chosen) {
    auto [walked, walk_damaged] = find(looks_like_index);
    chosen = walked;
    if (!damaged) damaged = walk_damaged;
  }
  if (!chosen && damaged) {
    const auto& e = entries[*damaged];
    return fail(ErrorKind::Format, fmt::format("读取 {} 失败: {}", e.name, e.damage));
  }
  if (!chosen) return fail(ErrorKind::Format, kMissing);
  auto text = directory.read(*chosen);
  if (!text) return content_failure(text.error());
  return std::move(*text);
}

// Reads the entry named `name` whole through the general reader; none when no entry of that name
// can be opened (an encrypted one cannot).
Result<std::optional<std::string>> read_entry_text(const fs::path& pack, const std::string& name) {
  auto archive = open_mrpack(pack);
  if (!archive) return tl::unexpected(archive.error());
  for (;;) {
    auto entry = archive->next();
    if (!entry) return fail(ErrorKind::Format, fmt::format("读取 {} 失败: {}", name, entry.error()));
    if (!*entry) return std::optional<std::string>();
    if ((*entry)->name != name || (*entry)->is_directory || (*entry)->is_encrypted) continue;
    std::string text;
    auto failed = archive->read([&](std::span<const std::byte> chunk) {
      text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      return true;
    });
    if (failed) return content_failure(*failed);
    return std::optional<std::string>(std::move(text));
  }
}

// The name of the first entry that looks like an index, walking in archive order with the
// general reader. An entry that cannot be read is passed over; a damaged header ends the walk, as
// that reader cannot go past it.
Result<std::optional<std::string>> find_index_name(const fs::path& pack) {
  auto archive = open_mrpack(pack);
  if (!archive) return tl::unexpected(archive.error());
  for (;;) {
    auto entry = archive->next();
    if (!entry) return std::optional<std::string>();  // unreadable rest: no more candidates
    if (!*entry) return std::optional<std::string>();
    if (!(*entry)->is_directory && !(*entry)->is_encrypted && looks_like_index((*entry)->name)) {
      return std::optional<std::string>((*entry)->name);
    }
  }
}

Result<std::string> read_through_general_reader(const fs::path& pack) {
  auto text = read_entry_text(pack, kIndexName);
  if (!text) return tl::unexpected(text.error());
  if (*text) return std::move(**text);
  auto name = find_index_name(pack);
  if (!name) return tl::unexpected(name.error());
  if (!*name) return fail(ErrorKind::Format, kMissing);
  text = read_entry_text(pack, **name);
  if (!text) return tl::unexpected(text.error());
  if (!*text) return fail(ErrorKind::Format, kMissing);
  return std::move(**text);
}

}  // namespace

Result<PackArchive> open_mrpack(const fs::path& pack) {
  auto opened = PackArchive::open(pack);
  if (opened) return std::move(*opened);
  const auto& e = opened.error();
  if (e.stage == PackArchive::Stage::OpenFile) return fail(ErrorKind::Io, fmt::format("打开 .mrpack 失败: {}", e.detail));
  return fail(ErrorKind::Format, fmt::format("读取 .mrpack 失败: {}", e.detail));
}

Result<std::string> read_mrpack_index_text(const fs::path& pack) {
  auto directory = core::ZipDirectory::open(pack);
  if (!directory) return fail(ErrorKind::Io, fmt::format("打开 .mrpack 失败: {}", directory.error()));
  if (*directory) return read_through_directory(**directory);
  return read_through_general_reader(pack);
}

Result<bool> lists_mrpack_index(const fs::path& pack) {
  auto directory = core::ZipDirectory::open(pack);
  if (!directory) return fail(ErrorKind::Io, fmt::format("打开 .mrpack 失败: {}", directory.error()));
  if (*directory) {
    const auto& entries = (*directory)->entries();
    return std::any_of(entries.begin(), entries.end(),
                       [](const core::ZipDirectory::Entry& e) { return !e.is_directory && e.name == kIndexName; });
  }
  auto archive = open_mrpack(pack);
  if (!archive) return tl::unexpected(archive.error());
  for (;;) {
    auto entry = archive->next();
    if (!entry || !*entry) return false;  // an unreadable rest lists nothing more
    if (!(*entry)->is_directory && (*entry)->name == kIndexName) return true;
  }
}

}  // namespace vornic::packs::internal
