#include "vornic-packs/dlc/dlc_state.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-core/json_fields.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/text.h"
#include "vornic-packs/dlc/internal/dlc_own_places.h"
#include "vornic-packs/internal/no_follow_dirs.h"

namespace vornic::packs {

namespace fs = std::filesystem;

using core::json::Presence;

template <class F, core::json::FieldsOf<InstalledDlcFile> D>
void fields(F& f, D& d) {
  f("path", d.path, Presence::Required);
  f("sha256", d.sha256, Presence::Required);
}

template <class F, core::json::FieldsOf<InstalledDlcState> S>
void fields(F& f, S& s) {
  f("format_version", s.format_version, Presence::Required);
  f("dlc_id", s.dlc_id, Presence::Required);
  f("name", s.name, Presence::Required);
  f("version", s.version, Presence::Required);
  f("enabled", s.enabled, Presence::Required);
  f("installed_at", s.installed_at, Presence::Required);
  f("archive_path", s.archive_path, Presence::Optional);
  f("files", s.files, Presence::Optional);
}

void read_record(core::json::RecordReader& r, InstalledDlcFile& out) {
  core::json::read_fields(r, "InstalledDlcFile", out);
}

void read_record(core::json::RecordReader& r, InstalledDlcState& out) {
  core::json::read_fields(r, "InstalledDlcState", out);
}

nlohmann::ordered_json to_json_value(const InstalledDlcFile& d) { return core::json::write_fields(d); }

nlohmann::ordered_json to_json(const InstalledDlcState& s) { return core::json::write_fields(s); }

Result<std::string> checked_dlc_id(std::string_view id) {
  std::string_view t = core::trim_ascii(id);
  // Beyond the plain-name rule: a name of dots only ("...") is no DLC's folder either.
  if (!core::is_plain_file_name(t) || t.find_first_not_of('.') == std::string_view::npos) return fail(ErrorKind::Unsupported, fmt::format("DLC ID 无效: {}", core::leading_text(id)));
  return std::string(t);
}

fs::path dlc_root(const fs::path& instance_dir) { return instance_dir / ".quenvar" / "dlc"; }

fs::path dlc_state_dir(const fs::path& instance_dir, std::string_view dlc_id) {
  return dlc_root(instance_dir) / fs::path(std::string(dlc_id));
}

fs::path dlc_package_path(const fs::path& instance_dir, std::string_view dlc_id) {
  return dlc_state_dir(instance_dir, dlc_id) / "package.zip";
}

Result<InstalledDlcState> read_dlc_state(const fs::path& instance_dir, std::string_view dlc_id) {
  fs::path file = dlc_state_dir(instance_dir, dlc_id) / "state.json";
  if (auto link = internal::first_link_below(instance_dir, file.lexically_relative(instance_dir))) {
    return tl::unexpected(dlc_linked_place_error(*link));
  }
  auto text = platform::read_file(file);
  if (!text) {
    // The path holds the DLC id the page sent: each is quoted by its first kibibyte at most.
    return fail(ErrorKind::Io, fmt::format("读取 DLC 状态失败 {}: {}", core::leading_text(file.string()),
                                           core::leading_text(text.error().message)));
  }
  auto state = core::json::decode_text<InstalledDlcState>(*text);
  if (!state) return fail(ErrorKind::Format, fmt::format("解析 DLC 状态失败: {}", state.error().message));
  return *state;
}

Result<void> write_dlc_state(const fs::path& instance_dir, const InstalledDlcState& state) {
  fs::path dir = dlc_state_dir(instance_dir, state.dlc_id);
  // Made without following a link, so the state never lands in a folder outside the instance.
  if (auto err = internal::make_folder_no_follow(instance_dir, dir)) {
    return fail(ErrorKind::Io, fmt::format("创建 DLC 状态目录失败: {}", *err));
  }
  if (auto w = core::json::write_pretty_atomic(dir / "state.json", to_json(state)); !w) {
    return tl::unexpected(dlc_state_write_error(w.error()));
  }
  return {};
}

Error dlc_state_write_error(const core::json::WriteError& e) {
  if (e.step == core::json::WriteError::Step::Serialize) {
    return Error{ErrorKind::Format, fmt::format("序列化 DLC 状态失败: {}", e.message)};
  }
  return Error{ErrorKind::Io, fmt::format("写入 DLC 状态失败: {}", e.message)};
}

Result<std::vector<InstalledDlcState>> read_local_dlc_states(const fs::path& instance_dir,
                                                             const std::function<void(const fs::path&)>& before_read) {
  std::vector<InstalledDlcState> states;
  fs::path root = dlc_root(instance_dir);
  // A linked ".quenvar" or DLC root would list states kept outside the instance.
  if (auto link = internal::first_link_below(instance_dir, root.lexically_relative(instance_dir))) {
    return tl::unexpected(dlc_linked_place_error(*link));
  }
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return states;
  // No lock is held: a DLC removed meanwhile takes its folder, its state file or the whole root
  // away between one look and the next, and counts as not installed.
  auto gone = [](const platform::Error& e) { return e.code == ENOENT || e.code == ENOTDIR; };
  auto names = platform::list_dir_sorted(root);
  if (!names && gone(names.error())) return states;
  if (!names) return fail(ErrorKind::Io, fmt::format("读取 DLC 状态目录失败: {}", names.error().message));
  for (const std::string& name : *names) {
    fs::path file = root / name / "state.json";
    if (!fs::is_directory(fs::symlink_status(root / name, ec))) continue;
    // A link or a folder named "state.json" is passed over; a missing one is found by the read.
    if (auto kind = fs::symlink_status(file, ec).type(); kind != fs::file_type::regular && kind != fs::file_type::not_found) {
      continue;
    }
    if (before_read) before_read(file);
    auto text = platform::read_file(file);
    if (!text && gone(text.error())) continue;
    if (!text) {
      return fail(ErrorKind::Io, fmt::format("读取 DLC 状态文件失败 {}: {}", file.string(), text.error().message));
    }
    auto state = core::json::decode_text<InstalledDlcState>(*text);
    if (!state) return fail(ErrorKind::Format, fmt::format("解析 DLC 状态文件失败: {}", state.error().message));
    states.push_back(std::move(*state));
  }
  return states;
}

}  // namespace vornic::packs
