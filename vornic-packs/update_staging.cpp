#include "vornic-packs/update_staging.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/archive/zip_extract.h"
#include "vornic-core/instance_folder.h"
#include "vornic-packs/internal/file_below_a_file.h"
#include "vornic-packs/pack_extract.h"

namespace vornic::packs {
namespace fs = std::filesystem;

namespace {

std::string merge_failure_text(const OverrideWriteFailure& f, const std::string& relative) {
  if (f.stage == OverrideWriteFailure::Stage::CreateDirectory) return "创建目录失败: " + f.detail;
  return fmt::format("复制更新文件失败 {}: {}", relative, f.detail);
}

// Staged regular files, relative to the staging root, never following links.
Result<void> walk_staging_files(const fs::path& dir, const fs::path& root, std::vector<std::string>& out) {
  auto names = platform::list_dir_sorted(dir);
  if (!names) {
    return fail(ErrorKind::Io, fmt::format("读取 staging 目录失败 {}: {}", dir.string(), names.error().message));
  }
  for (const auto& name : *names) {
    fs::path p = dir / name;
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    // A staged file that cannot be looked at is no file the update may pass over.
    if (ec) {
      return fail(ErrorKind::Io,
                  fmt::format("读取 staging 文件失败 {}: {}", p.lexically_relative(root).generic_string(), ec.message()));
    }
    if (fs::is_directory(st)) {
      if (auto r = walk_staging_files(p, root, out); !r) return r;
    } else if (fs::is_regular_file(st)) {
      out.push_back(p.lexically_relative(root).generic_string());
    }
  }
  return {};
}

OverrideContent file_content(const fs::path& source) {
  return [source](const std::function<bool(std::span<const std::byte>)>& write) -> tl::expected<void, std::string> {
    std::ifstream in(source, std::ios::binary);
    if (!in) return tl::unexpected(std::string("cannot open staged file"));
    std::array<char, 65536> buf{};
    while (in) {
      in.read(buf.data(), buf.size());
      auto n = in.gcount();
      if (n <= 0) break;
      if (!write(std::as_bytes(std::span(buf.data(), static_cast<std::size_t>(n))))) break;
    }
    if (in.bad()) return tl::unexpected(std::string("cannot read staged file"));
    return {};
  };
}

}  // namespace

Result<std::optional<CurseForgeManifest>> pack_manifest(const StagedManifest& pack, const std::optional<StagedManifest>& core) {
  if (!pack.held && core) return core->read;
  return pack.read;
}

UpdateStaging::UpdateStaging(fs::path instance_dir) : root_(std::move(instance_dir)) {}

Result<StagedManifest> UpdateStaging::stage(const fs::path& archive, ArchiveRole role) {
  // Two of the archive's entries that cannot both be extracted are named as the update names two
  // files of the pack, not by the error the extraction meets between them. An archive that cannot
  // be read through is left to the extraction, which says what it meets.
  auto listed = list_pack_content(archive, root_);
  if (!listed && listed.error().kind == ErrorKind::UnsafePath) return tl::unexpected(listed.error());
  if (listed) {
    std::set<std::string> files, folders;
    for (const fs::path& f : listed->files) files.insert(f.generic_string());
    for (const fs::path& f : listed->folders) folders.insert(f.generic_string());
    if (auto clash = internal::file_below_a_file(files, folders)) {
      return fail(ErrorKind::Io,
                  "创建目录失败: " + internal::in_the_way_text(clash->above, clash->below, "是新版本仍包含的文件"));
    }
  }
  const fs::path staging = root_ / core::kUpdateStagingName;
  std::error_code ec;
  if (archives_staged_ == 0 && fs::exists(fs::symlink_status(staging, ec))) {
    if (auto r = platform::remove_all_no_follow(staging); !r) {
      return fail(ErrorKind::Io, "清理旧 staging 目录失败: " + r.error().message);
    }
  }
  // Each archive apart, so a core archive waits staged while the pack's is read.
  const fs::path folder = staging / std::to_string(++archives_staged_);
  fs::create_directory(staging, ec);
  if (!ec) fs::create_directory(folder, ec);
  if (ec) return fail(ErrorKind::Io, "创建 staging 目录失败: " + ec.message());
  auto extracted = core::extract_zip_safely(archive, folder);
  if (!extracted) return fail(ErrorKind::Io, extracted.error().message);
  StagedArchive staged{folder, role, {}};
  if (auto w = walk_staging_files(folder, folder, staged.files); !w) return tl::unexpected(w.error());
  StagedManifest manifest{fs::exists(fs::symlink_status(folder / "manifest.json", ec)), read_curseforge_manifest(folder)};
  staged_.push_back(std::move(staged));
  return manifest;
}

Result<void> UpdateStaging::prepare(OverrideWriter& writer, const std::optional<CurseForgeManifest>& manifest) {
  // The CurseForge route writes these files where they belong; a copy of the folder is no file
  // of the pack. A core archive is placed whole, whatever the pack's manifest says.
  const std::optional<std::string> overrides = manifest ? curseforge_overrides_prefix(*manifest) : std::nullopt;
  std::vector<fs::path> files;
  std::vector<StagedArchive*> told;
  for (StagedArchive& staged : staged_) {
    if (staged.prepared) continue;
    told.push_back(&staged);
    if (overrides && staged.role == ArchiveRole::Pack) {
      std::erase_if(staged.files, [&](const std::string& rel) { return rel.starts_with(*overrides); });
    }
    files.insert(files.end(), staged.files.begin(), staged.files.end());
  }
  if (auto prepared = writer.prepare(files); !prepared) {
    const PrepareFailure& refused = prepared.error();
    if (refused.relative.empty()) return fail(ErrorKind::Io, refused.failure.detail);
    return fail(ErrorKind::Io, merge_failure_text(refused.failure, refused.relative.generic_string()));
  }
  // Only files the writer took are ready to be placed.
  for (StagedArchive* staged : told) staged->prepared = true;
  return {};
}

std::vector<fs::path> UpdateStaging::waiting_files() const {
  std::vector<fs::path> out;
  for (const StagedArchive& staged : staged_) out.insert(out.end(), staged.files.begin(), staged.files.end());
  return out;
}

Result<void> UpdateStaging::place(OverrideWriter& writer) {
  while (!staged_.empty() && staged_.front().prepared) {
    const StagedArchive& staged = staged_.front();
    for (const auto& rel : staged.files) {
      auto written = writer.write_file(fs::path(rel), file_content(staged.folder / rel));
      if (!written) return fail(ErrorKind::Io, merge_failure_text(written.error(), rel));
    }
    (void)platform::remove_all_no_follow(staged.folder);
    staged_.erase(staged_.begin());
  }
  if (staged_.empty()) (void)platform::remove_all_no_follow(root_ / core::kUpdateStagingName);
  return {};
}

}  // namespace vornic::packs
