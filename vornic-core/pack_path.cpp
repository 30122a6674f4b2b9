#include "vornic-core/pack_path.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/log_sink.h"

namespace vornic::core {

namespace {

bool is_pack_separator(char c) { return c == '/' || c == '\\'; }

// "C:" and "C:x": a drive (and a path relative to it) where a path is read that way. Elsewhere a
// colon is part of a name, as Linux and every archive tool take it.
bool is_drive(std::string_view part) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return part.size() >= 2 && is_letter(part[0]) && part[1] == ':';
}

// The parts of `name` as written, empty and "." parts passed over.
std::vector<std::string_view> written_parts(std::string_view name) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !is_pack_separator(name[i])) continue;
    const std::string_view part = name.substr(start, i - start);
    start = i + 1;
    if (!part.empty() && part != ".") out.push_back(part);
  }
  return out;
}

// A name as a refusal shows it: its control characters made visible, and a very long one cut
// (at a character's start) where the rest would only bury the text.
std::string shown(std::string_view name) {
  constexpr std::size_t kShownBytes = 300;
  std::string out = platform::escape_log_line(name);
  if (out.size() <= kShownBytes) return out;
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out + "…";
}

tl::unexpected<Error> refused(std::string_view what, std::string_view name) {
  return fail(ErrorKind::InvalidInput, fmt::format("{}: {}", what, shown(name)));
}

}  // namespace

std::string PackPath::text() const {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::filesystem::path PackPath::path() const {
  std::filesystem::path out;
  for (const std::string& part : parts) out /= part;
  return out;
}

bool PackPath::is_below(const PackPath& folder) const {
  if (parts.size() <= folder.parts.size()) return false;
  for (std::size_t i = 0; i < folder.parts.size(); ++i) {
    if (parts[i] != folder.parts[i]) return false;
  }
  return true;
}

PackPath PackPath::below(const PackPath& folder) const {
  PackPath out{{}, is_folder};
  if (is_below(folder)) out.parts.assign(parts.begin() + static_cast<std::ptrdiff_t>(folder.parts.size()), parts.end());
  return out;
}

Result<PackPath> read_pack_path(std::string_view name) {
  constexpr std::string_view kNotSafe = "Archive path is not safe";
  if (name.find('\0') != std::string_view::npos || is_drive(name)) return refused(kNotSafe, name);
  if (!name.empty() && is_pack_separator(name.front())) return refused(kNotSafe, name);
  PackPath out;
  out.is_folder = !name.empty() && is_pack_separator(name.back());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !is_pack_separator(name[i])) continue;
    const std::string_view part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.parts.empty()) return refused(kNotSafe, name);
      out.parts.pop_back();
      continue;
    }
    if (part.size() > kMaxPackNameBytes) {
      return refused(fmt::format("Archive path has a name too long: {} bytes > {}", part.size(), kMaxPackNameBytes),
                     name);
    }
    out.parts.emplace_back(part);
  }
  if (out.parts.empty()) return refused("Archive path is empty", name);
  if (is_drive(out.parts.front())) return refused(kNotSafe, name);
  if (const std::size_t bytes = out.text().size(); bytes > kMaxPackPathBytes) {
    return refused(fmt::format("Archive path is too long: {} bytes > {}", bytes, kMaxPackPathBytes), name);
  }
  return out;
}

Result<std::optional<PackPath>> read_pack_path_below(std::string_view name, const PackPath& folder) {
  // Aimed at the folder when its parts as written, before any rule, begin with all of the
  // folder's: "\overrides\x" and "overrides/../../x" aim at "overrides" as surely as
  // "overrides/x" does, while "pack/" and "pack/readme.txt" are no entries of "pack/overrides".
  const std::vector<std::string_view> written = written_parts(name);
  const bool aimed = !folder.parts.empty() && written.size() >= folder.parts.size() &&
                     std::equal(folder.parts.begin(), folder.parts.end(), written.begin());
  auto read = read_pack_path(name);
  if (!read) {
    if (aimed) return tl::unexpected(read.error());
    return std::optional<PackPath>();
  }
  if (read->is_below(folder)) {
    PackPath below = read->below(folder);
    // Its first part becomes the instance's: a drive there is refused as at the top of a pack.
    if (is_drive(below.parts.front())) return refused("Archive path is not safe", name);
    return std::optional<PackPath>(std::move(below));
  }
  // Written below the folder, it climbs out of it ("overrides/../mods/x"): no route places it.
  if (aimed && read->parts != folder.parts) return refused("Archive path is not safe", name);
  return std::optional<PackPath>();
}

Result<std::filesystem::path> read_recorded_pack_path(std::string_view name) {
  auto read = read_pack_path(name);
  if (!read) return tl::unexpected(read.error());
  return read->path();
}

Result<void> check_pack_place(const std::filesystem::path& instance_dir, std::string_view relative) {
  const std::size_t bytes = instance_dir.native().size() + 1 + relative.size();
  if (bytes <= kMaxPackPlaceBytes) return {};
  constexpr std::string_view kTooLong = "Archive path is too long in the instance folder";
  return refused(fmt::format("{}: {} bytes > {}", kTooLong, bytes, kMaxPackPlaceBytes), relative);
}

}  // namespace vornic::core
