/*
 * Picks the version document a game root launches from. probe_version_dir scores the ".json" files
 * directly in one folder with rank_of. find_version_json_candidates runs that probe on each
 * sub-folder of "versions" and keeps the smallest path. has_launchable_version_json tries the root
 * folder itself before "versions". Every read goes through a JsonDocuments cache; the overloads
 * without one make a fresh cache for each call.
 */
#include "vornic-launch/launch/version_document_probe.h"

#include <system_error>

#include "platform/filesystem.h"
#include "vornic-launch/launch/internal/json_members.h"

namespace vornic::launch {
namespace fs = std::filesystem;

namespace {

// Component by component, each compared as bytes.
bool path_less(const fs::path& a, const fs::path& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

// Lower is better. The score adds 4 when "<name>.jar" is absent beside the document, 2 when
// "launcherGenerated" is true, and 1 when the main class lacks "BootstrapLauncher". For example, a
// generated document with its JAR and a vanilla main class scores 2+1=3. Callers must already have
// checked that "mainClass" is a text.
int rank_of(const fs::path& doc_path, const nlohmann::ordered_json& doc) {
  std::error_code ec;
  fs::path jar = doc_path;
  jar.replace_extension("jar");
  int rank = 0;
  // An error while checking for the JAR counts as a missing JAR.
  if (!fs::exists(jar, ec)) rank |= 4;
  const nlohmann::ordered_json* generated = internal::member(doc, "launcherGenerated");
  if (generated && generated->is_boolean() && generated->get<bool>()) rank |= 2;
  if (internal::text_member(doc, "mainClass")->find("BootstrapLauncher") == std::string::npos) rank |= 1;
  return rank;
}

}  // namespace

std::optional<fs::path> probe_version_dir(const fs::path& dir, JsonDocuments& documents) {
  auto names = platform::list_dir_sorted(dir);
  if (!names) return std::nullopt;
  std::optional<fs::path> best;
  // 8 is above the highest possible rank of 7, so the first eligible document is always taken and
  // *best is read only after it has been set.
  int best_rank = 8;
  for (const std::string& name : *names) {
    const fs::path path = dir / name;
    if (path.extension() != ".json") continue;
    const JsonDocument& doc = documents.read(path);
    if (!doc) return std::nullopt;
    if (!internal::text_member(*doc, "mainClass")) continue;
    const int rank = rank_of(path, *doc);
    if (rank < best_rank || (rank == best_rank && path_less(path, *best))) {
      best = path;
      best_rank = rank;
    }
  }
  return best;
}

std::optional<fs::path> probe_version_dir(const fs::path& dir) {
  JsonDocuments documents;
  return probe_version_dir(dir, documents);
}

std::optional<fs::path> find_version_json_candidates(const fs::path& game_root, JsonDocuments& documents) {
  const fs::path versions = game_root / "versions";
  auto names = platform::list_dir_sorted(versions);
  if (!names) return std::nullopt;
  std::optional<fs::path> best;
  for (const std::string& name : *names) {
    std::error_code ec;
    if (!fs::is_directory(versions / name, ec)) continue;
    auto found = probe_version_dir(versions / name, documents);
    // Sub-folders are compared by the found document's path, not by its rank.
    if (found && (!best || path_less(*found, *best))) best = found;
  }
  return best;
}

std::optional<fs::path> find_version_json_candidates(const fs::path& game_root) {
  JsonDocuments documents;
  return find_version_json_candidates(game_root, documents);
}

bool has_launchable_version_json(const fs::path& game_root, JsonDocuments& documents) {
  // The root folder is probed first; "versions" is searched only when the root yields nothing.
  return probe_version_dir(game_root, documents) || find_version_json_candidates(game_root, documents);
}

bool has_launchable_version_json(const fs::path& game_root) {
  JsonDocuments documents;
  return has_launchable_version_json(game_root, documents);
}

}  // namespace vornic::launch
