/*
 * Wraps core::ArchiveReader for pack ZIPs. open installs the name decoder, and next turns each raw
 * entry into a PackEntry and keeps a link's target. read streams either that target or the
 * reader's bytes for the entry next returned last, so read must follow a call to next, and each
 * next clears the previous target.
 */
#include "vornic-packs/internal/pack_archive.h"

#include <algorithm>

#include "vornic-core/archive/zip_entry_name.h"

namespace vornic::packs::internal {

namespace {

// Packs come from every tool and system: names are decoded whatever wrote them, "/" between folders.
tl::expected<std::string, std::string> pack_entry_name(std::string_view stored) {
  std::string name = core::decode_zip_entry_name(stored);
  // E.g. "mods\a.jar" becomes "mods/a.jar".
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

tl::expected<PackArchive, PackArchive::OpenError> PackArchive::open(const std::filesystem::path& path) {
  auto reader = core::ArchiveReader::open_zip(path, pack_entry_name);
  if (!reader) return tl::unexpected(std::move(reader.error()));
  return PackArchive(std::move(*reader));
}

tl::expected<std::optional<PackEntry>, std::string> PackArchive::next() {
  // Cleared before anything can fail, so read never serves an earlier entry's target.
  link_target_.reset();
  auto entry = reader_.next();
  if (!entry) return tl::unexpected(std::move(entry.error()));
  if (!*entry) return std::optional<PackEntry>();
  // A link with an empty target keeps nothing, so read falls back to the reader's bytes.
  if ((*entry)->type == core::ArchiveEntry::Type::Link && !(*entry)->link_target.empty()) {
    link_target_ = std::move((*entry)->link_target);
  }
  PackEntry e;
  e.name = std::move((*entry)->name);
  // A name ending in "/" counts as a folder even when the stored type says otherwise.
  e.is_directory = (*entry)->type == core::ArchiveEntry::Type::Directory || e.name.ends_with("/");
  e.is_link = (*entry)->type == core::ArchiveEntry::Type::Link;
  e.is_encrypted = (*entry)->is_encrypted;
  // An unknown size is reported as 0.
  e.declared_size = (*entry)->declared_size.value_or(0);
  return std::optional<PackEntry>(std::move(e));
}

std::optional<std::string> PackArchive::read(const std::function<bool(std::span<const std::byte>)>& take) {
  if (link_target_) {
    // The whole target is handed over as one chunk, so what `take` returns cannot stop anything.
    take(std::as_bytes(std::span(*link_target_)));
    return std::nullopt;
  }
  return reader_.read(take);
}

}  // namespace vornic::packs::internal
