#include "vornic-packs/dlc/internal/dlc_own_places.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/text.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/dlc/internal/dlc_journal.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

enum class OwnPlace { Folder, File };

// A place's path in a text: it may hold the DLC id the page sent, quoted by its first kibibyte.
std::string_view quoted_place(const fs::path& place) { return core::leading_text(place.native()); }

// Whether something stands at `place`: false for nothing, true for what belongs there, else the
// refusal. A file of the launcher's that is no regular file is left to the step that reads or
// writes it, whose text names the step.
Result<bool> own_place_stands(const fs::path& place, OwnPlace want) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(place, ec);
  // A name longer than the system takes (an id the page sent) names nothing that stands.
  if (status.type() == fs::file_type::not_found || ec == std::errc::filename_too_long) return false;
  if (ec) return fail(ErrorKind::Io, fmt::format("检查 DLC 数据位置失败 {}: {}", quoted_place(place), ec.message()));
  if (status.type() == fs::file_type::symlink) return tl::unexpected(dlc_linked_place_error(place));
  if (want == OwnPlace::Folder && status.type() != fs::file_type::directory) {
    return fail(ErrorKind::Io, fmt::format("DLC 数据位置应为文件夹，已拒绝操作: {}", quoted_place(place)));
  }
  return true;
}

// Checks what is inside the folder `dir` with `inside` where the folder stands as a real one.
template <class Inside>
Result<void> check_inside(const fs::path& dir, Inside&& inside) {
  auto here = own_place_stands(dir, OwnPlace::Folder);
  if (!here) return tl::unexpected(here.error());
  return *here ? inside() : Result<void>{};
}

Result<void> check_own_files(const fs::path& dir, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto f = own_place_stands(dir / name, OwnPlace::File); !f) return tl::unexpected(f.error());
  }
  return {};
}

// No entry of the real folder `dir` is a symbolic link.
Result<void> no_linked_entry(const fs::path& dir) {
  auto names = platform::list_dir_sorted(dir);
  if (!names) return fail(ErrorKind::Io, fmt::format("检查 DLC 数据位置失败 {}: {}", quoted_place(dir), names.error().message));
  for (const std::string& name : *names) {
    if (platform::is_symlink(dir / name)) return tl::unexpected(dlc_linked_place_error(dir / name));
  }
  return {};
}

// A DLC's folder and what the launcher keeps in it: its state, its package, the backups an
// earlier release kept, and the journal of a change with the copies it keeps.
Result<void> check_dlc_folder(const fs::path& folder) {
  return check_inside(folder, [&]() -> Result<void> {
    if (auto f = check_own_files(folder, {"state.json", "package.zip", "package.zip.download"}); !f) return f;
    if (auto backup = own_place_stands(folder / "backup", OwnPlace::Folder); !backup) return tl::unexpected(backup.error());
    const fs::path journal = folder / kDlcRecordFolder;
    return check_inside(journal, [&]() -> Result<void> {
      if (auto f = check_own_files(journal, {"record"}); !f) return f;
      return check_inside(journal / "saved", [&] { return no_linked_entry(journal / "saved"); });
    });
  });
}

Result<void> check_dlc_root(const fs::path& instance_dir, std::string_view dlc_id) {
  const fs::path root = dlc_root(instance_dir);
  return check_inside(root, [&]() -> Result<void> {
    if (!dlc_id.empty()) {
      if (auto own = check_dlc_folder(dlc_state_dir(instance_dir, dlc_id)); !own) return own;
    }
    auto names = platform::list_dir_sorted(root);
    if (!names) return fail(ErrorKind::Io, fmt::format("检查 DLC 数据位置失败 {}: {}", quoted_place(root), names.error().message));
    for (const std::string& name : *names) {
      const fs::path folder = root / name;
      if (platform::is_symlink(folder)) return tl::unexpected(dlc_linked_place_error(folder));
      // A stray file among the folders is no DLC's: no change reads or writes it.
      std::error_code ec;
      if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
      if (auto r = check_dlc_folder(folder); !r) return r;
    }
    return {};
  });
}

Result<void> check_layer_record(const fs::path& instance_dir) {
  const fs::path dir = dlc_layers_dir(instance_dir);
  return check_inside(dir, [&]() -> Result<void> {
    if (auto f = own_place_stands(dlc_layers_file(instance_dir), OwnPlace::File); !f) return tl::unexpected(f.error());
    return check_inside(dir / "kept", [&] { return no_linked_entry(dir / "kept"); });
  });
}

}  // namespace

Error dlc_linked_place_error(const fs::path& place) {
  return Error{ErrorKind::UnsafePath, fmt::format("DLC 数据位置是符号链接，已拒绝操作: {}", quoted_place(place))};
}

Result<void> check_dlc_own_places(const fs::path& instance_dir, std::string_view dlc_id) {
  return check_inside(dlc_root(instance_dir).parent_path(), [&]() -> Result<void> {
    if (auto r = check_dlc_root(instance_dir, dlc_id); !r) return r;
    if (auto r = check_layer_record(instance_dir); !r) return r;
    // Deeper than each DLC's folder lies the player's content set aside, which a change only adds
    // to through folders it makes without following links.
    const fs::path set_aside = dlc_set_aside_root(instance_dir);
    return check_inside(set_aside, [&] { return no_linked_entry(set_aside); });
  });
}

}  // namespace vornic::packs
