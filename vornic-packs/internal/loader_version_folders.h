#pragma once
// The loader folders of the launch documents the launcher generated in an instance's root: the
// folders under "versions/" where the launch installs each document's loader, and their removal
// once the document is gone, so the launch never picks the old loader or game version. Only this
// library includes it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vornic::packs::internal {

// A document's id ("<id>.json" without ".json") -> the folder names under "versions/" of its loader.
using LoaderFolders = std::map<std::string, std::vector<std::string>>;

// The documents in the root now that say they are the launcher's ("launcherGenerated": true); a
// link, or a document that cannot be read or parsed, is none.
LoaderFolders generated_documents(const std::filesystem::path& root);

// Removes the folders of the documents of `before` that are gone now. A name that is no plain
// document id is passed over, and nothing goes through a linked folder above: `kept_behind_link`
// is told of it instead. `removing` is told of each folder just before it goes.
void remove_replaced_loader_versions(
    const std::filesystem::path& root, const LoaderFolders& before,
    const std::function<void(const std::string& rel)>& removing,
    const std::function<void(const std::string& rel, const std::string& link)>& kept_behind_link);

}  // namespace vornic::packs::internal
