#include "vornic-launch/installer/install_plan.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

tl::unexpected<InstallerError> invalid(std::string detail) {
  return installer_fail(InstallerErrorKind::InvalidFileRecord, std::move(detail));
}

InstallResult<fs::path> checked_path(const std::string& path, const std::string& owner) {
  auto safe = core::safe_relative_path(path);
  if (!safe) return invalid(fmt::format("path '{}' of {} is not a safe relative path", path, owner));
  return *safe;
}

InstallResult<void> check_sha1(const std::optional<std::string>& sha1, const std::string& owner) {
  if (sha1 && !core::is_hex_digest(*sha1, 40)) {
    return invalid(fmt::format("SHA-1 '{}' of {} is not 40 hex digits", *sha1, owner));
  }
  return {};
}

// Collects the batches of one install.
class Planner {
 public:
  explicit Planner(fs::path game_root)
      : root_(std::move(game_root)), objects_((root_ / "assets" / "objects").native() + '/') {}

  template <class Kind>
  InstallResult<void> add(const loaders::FileRecord<Kind>& r, const fs::path& folder,
                          std::vector<PlannedFile>& out) {
    if (!r.url || !r.path) return {};
    auto rel = checked_path(*r.path, r.name);
    if (!rel) return tl::unexpected(rel.error());
    if (auto ok = check_sha1(r.sha1, r.name); !ok) return ok;
    push(PlannedFile{*r.url, {(root_ / folder / *rel).native(), r.sha1, r.size}}, out);
    return {};
  }

  // Only after check_asset passed.
  void add_asset(const loaders::Asset& a, std::vector<PlannedFile>& out) {
    if (!a.url) return;
    // Objects sharing a hash are one file; the hash names it within this batch. The Version
    // outlives the planner, so its text can be the key.
    if (!seen_objects_.insert(a.hash).second) return;
    // The same text as root / "assets" / "objects" / xx / hash, made without building a path at
    // every step (a version lists thousands of objects).
    std::string dest = objects_;
    dest.append(a.hash, 0, 2).append(1, '/').append(a.hash);
    out.push_back(PlannedFile{*a.url, {std::move(dest), a.hash, a.size}});
  }

  // A batch holding one destination twice would fetch the same file twice at once. Across
  // batches the downloads' own temporary names keep a shared destination whole.
  void end_batch() { seen_.clear(); }

 private:
  void push(PlannedFile f, std::vector<PlannedFile>& out) {
    if (seen_.insert(f.expected.destination).second) out.push_back(std::move(f));
  }

  fs::path root_;
  std::string objects_;  // "{root}/assets/objects/"
  // Every destination is the root joined with checked, normalised parts, so equal paths are
  // equal texts.
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string_view> seen_objects_;
};

InstallResult<void> check_asset(const std::string& name, const loaders::Asset& a) {
  if (a.url && !core::is_hex_digest(a.hash, 40)) {
    return invalid(fmt::format("hash '{}' of asset {} is not 40 hex digits", a.hash, name));
  }
  return {};
}

template <class Kind>
InstallResult<void> add_all(Planner& p, const std::vector<loaders::FileRecord<Kind>>& records,
                            const fs::path& folder, std::vector<PlannedFile>& out) {
  for (const auto& r : records) {
    if (auto ok = p.add(r, folder, out); !ok) return ok;
  }
  p.end_batch();
  return {};
}

InstallResult<std::optional<PlannedFile>> plan_client(const loaders::VersionDescriptor& d,
                                                      const loaders::Version& v) {
  if (!v.client || !v.client->url) return std::optional<PlannedFile>{};
  const std::string file_name = d.name + ".jar";
  auto rel = checked_path(file_name, "client");
  if (!rel) return tl::unexpected(rel.error());
  if (rel->has_parent_path()) return invalid(fmt::format("client file name '{}' names a folder", file_name));
  if (auto ok = check_sha1(v.client->sha1, "client"); !ok) return tl::unexpected(ok.error());
  return PlannedFile{*v.client->url, {(d.game_root / *rel).native(), v.client->sha1, v.client->size}};
}

}  // namespace

InstallResult<InstallPlan> plan_files(const loaders::VersionDescriptor& descriptor,
                                      const loaders::Version& version) {
  InstallPlan plan;
  Planner planner(descriptor.game_root);
  if (auto ok = add_all(planner, version.libraries, "libraries", plan.libraries); !ok) {
    return tl::unexpected(ok.error());
  }
  auto client = plan_client(descriptor, version);
  if (!client) return tl::unexpected(client.error());
  plan.client = std::move(*client);
  if (version.mods) {
    if (auto ok = add_all(planner, *version.mods, "mods", plan.mods); !ok) return tl::unexpected(ok.error());
  }
  if (version.natives) {
    if (auto ok = add_all(planner, *version.natives, "libraries", plan.natives); !ok) {
      return tl::unexpected(ok.error());
    }
  }
  if (version.assets) {
    for (const auto& [name, asset] : version.assets->objects) {
      if (auto ok = check_asset(name, asset); !ok) return tl::unexpected(ok.error());
    }
  }
  return plan;
}

void plan_assets(const loaders::VersionDescriptor& descriptor, const loaders::Version& version,
                 InstallPlan& plan) {
  if (!version.assets) return;
  Planner planner(descriptor.game_root);
  plan.assets.reserve(version.assets->objects.size());
  for (const auto& entry : version.assets->objects) planner.add_asset(entry.second, plan.assets);
}

InstallResult<InstallPlan> plan_install(const loaders::VersionDescriptor& descriptor,
                                        const loaders::Version& version) {
  auto plan = plan_files(descriptor, version);
  if (plan) plan_assets(descriptor, version, *plan);
  return plan;
}

}  // namespace vornic::launch
