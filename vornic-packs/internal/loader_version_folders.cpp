/*
 * Records, for each JSON launch document in an instance root that is flagged as
 * launcher-generated, the folder names under versions/ that its loader may have installed. Later
 * it removes those folders for any such document that has since disappeared. A caller takes
 * generated_documents before a change and passes the result as `before` to
 * remove_replaced_loader_versions afterwards, which reads the root again to see which documents
 * remain.
 */
#include "vornic-packs/internal/loader_version_folders.h"

#include <string_view>
#include <system_error>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/launch_metadata.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

LoaderFolders generated_documents(const fs::path& root) {
  LoaderFolders docs;
  auto names = platform::list_dir_sorted(root);
  if (!names) return docs;
  auto text_of = [](const core::json::Value& doc, std::string_view key) {
    const core::json::Value* v = doc.find(key);
    return v != nullptr && v->kind() == core::json::Value::Kind::String ? v->as_string() : std::string();
  };
  for (const auto& name : *names) {
    // Only ".json" names that are plain files count; a link named like a document is passed over
    // without being read.
    if (!name.ends_with(".json") || !is_plain_file_no_follow(root / name)) continue;
    auto text = platform::read_file(root / name);
    if (!text) continue;
    auto parsed = core::json::parse(*text);
    if (!parsed || parsed->kind() != core::json::Value::Kind::Object) continue;
    const core::json::Value* flag = parsed->find("launcherGenerated");
    if (flag == nullptr || flag->kind() != core::json::Value::Kind::Bool || !flag->as_bool()) continue;
    // Drops the five characters of ".json", e.g. "pack.json" gives the id "pack".
    std::string id = name.substr(0, name.size() - 5);
    std::string loader = text_of(*parsed, "launcherLoader");
    std::string version = text_of(*parsed, "launcherLoaderVersion");
    std::string game = text_of(*parsed, "launcherMinecraftVersion");
    std::vector<std::string> folders{id};
    // The names the loader installers give their version documents.
    if (!version.empty()) {
      if (loader == "neoforge") folders.push_back("neoforge-" + version);
      // E.g. game "1.20.1" with version "47.2.0" gives "1.20.1-forge-47.2.0"; the id itself is
      // always listed first.
      if (loader == "forge") folders.push_back(game + "-forge-" + version);
      if (loader == "fabric") folders.push_back("fabric-loader-" + version + "-" + game);
      if (loader == "quilt") folders.push_back("quilt-loader-" + version + "-" + game);
    }
    docs[id] = std::move(folders);
  }
  return docs;
}

void remove_replaced_loader_versions(
    const fs::path& root, const LoaderFolders& before, const std::function<void(const std::string& rel)>& removing,
    const std::function<void(const std::string& rel, const std::string& link)>& kept_behind_link) {
  // A document still present after the change keeps its folders, even if its loader fields
  // changed.
  auto now = generated_documents(root);
  for (const auto& [id, folders] : before) {
    if (now.contains(id)) continue;
    for (const auto& folder_name : folders) {
      if (!check_document_id(folder_name)) continue;  // one plain name, never a path
      const std::string rel = "versions/" + folder_name;
      std::error_code ec;
      // symlink_status makes a link standing at the folder itself read as no directory, so it is
      // skipped, as is a missing folder.
      if (!fs::is_directory(fs::symlink_status(root / rel, ec))) continue;
      if (auto link = link_above(root, rel)) {
        kept_behind_link(rel, *link);
        continue;
      }
      // The callback runs before removal, so it can report a folder that then fails to go.
      removing(rel);
      (void)platform::remove_all_below(root, rel);
    }
  }
}

}  // namespace vornic::packs::internal
