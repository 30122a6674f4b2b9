/*
 * Builds the list of Java executables to probe from JAVA_HOME, PATH, the install roots and the
 * launcher's own runtimes folder. Every finding passes through push_java_candidate, which resolves
 * links so that several paths to one file make a single entry. Folder walks use sorted listings
 * and skip hidden names and linked folders, so the order is stable for a given filesystem. A
 * folder that cannot be listed, or a path where nothing exists, adds nothing.
 */
#include "vornic-java/runtime_discovery.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <system_error>

#include "platform/filesystem.h"
#include "platform/path_search.h"

namespace vornic::java {
namespace fs = std::filesystem;
namespace {

const fs::path kJavaInHome = fs::path("bin") / "java";

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// A folder that is itself a folder, not a link to one.
bool is_real_dir(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

std::vector<fs::path> real_subdirs(const fs::path& root) {
  std::vector<fs::path> dirs;
  auto names = platform::list_dir_sorted(root);
  if (!names) return dirs;
  for (const std::string& name : *names) {
    // Hidden names are passed over, which also leaves out the dot-prefixed staging folders and
    // archives that installs keep in the runtimes folder.
    if (name.starts_with('.')) continue;
    fs::path entry = root / name;
    if (is_real_dir(entry)) dirs.push_back(std::move(entry));
  }
  return dirs;
}

// The file a path leads to, every link resolved; the path itself, made plain, when that fails.
fs::path real_file(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  // When canonical fails, for example on a dangling link, the lexically normal text stands in, so
  // comparisons still have something to work with.
  return ec ? path.lexically_normal() : real;
}

// How close above the file `real` the Java home of `path` lies (the number of components of
// that home, resolved), or -1 when the home does not hold the file at all (/opt/links/bin/java).
// A JDK's own bin/java scores higher than /usr/bin/java, whose home is /usr.
std::ptrdiff_t home_closeness(const fs::path& path, const fs::path& real) {
  fs::path home = real_file(path.parent_path().parent_path());
  auto [home_end, real_at] = std::mismatch(home.begin(), home.end(), real.begin(), real.end());
  // For /usr/bin/java leading to /usr/lib/jvm/java-17/bin/java, the home /usr is a prefix of the
  // file and scores 2 ("/" and "usr"). The JDK's own path scores 5, so it wins.
  if (home_end != home.end()) return -1;
  return std::distance(home.begin(), home.end());
}

}  // namespace

std::vector<fs::path> usual_java_install_roots() { return {"/usr/lib/jvm", "/usr/lib64/jvm", "/opt/java"}; }

JavaSearchPlaces system_java_search_places(const std::optional<std::string>& java_home,
                                           const std::optional<std::string>& path,
                                           const std::optional<fs::path>& home, fs::path runtimes_dir,
                                           std::vector<fs::path> install_roots) {
  JavaSearchPlaces places;
  // Only a value starting with '/' is kept, and an unset PATH becomes an empty search string.
  if (java_home && java_home->starts_with('/')) places.java_home = fs::path(*java_home);
  places.path_value = path.value_or("");
  places.install_roots = std::move(install_roots);
  if (home) places.install_roots.push_back(*home / ".jdks");
  places.runtimes_dir = std::move(runtimes_dir);
  return places;
}

void push_java_candidate(std::vector<fs::path>& list, const fs::path& candidate) {
  // fs::exists follows links, so a dangling link is not added.
  if (candidate.empty() || !path_exists(candidate)) return;
  const fs::path real = real_file(candidate);
  // Each list entry is resolved again on every push, so a list of n paths costs n canonical calls
  // per candidate.
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const fs::path& entry) { return real_file(entry) == real; });
  if (same == list.end()) {
    list.push_back(candidate);
  } else if (home_closeness(candidate, real) > home_closeness(*same, real)) {
    *same = candidate;
  }
}

std::vector<fs::path> java_homes_in(const fs::path& root) {
  std::vector<fs::path> found;
  for (const fs::path& home : real_subdirs(root)) push_java_candidate(found, home / kJavaInHome);
  return found;
}

std::vector<fs::path> runtimes_folder_executables(const fs::path& runtimes_dir) {
  std::vector<fs::path> found;
  if (runtimes_dir.empty()) return found;
  for (const fs::path& install : real_subdirs(runtimes_dir)) {
    // The install's own bin/java is tried before the homes one level deeper, covering archives
    // both without and with a top folder.
    push_java_candidate(found, install / kJavaInHome);
    for (const fs::path& java : java_homes_in(install)) push_java_candidate(found, java);
  }
  return found;
}

std::vector<fs::path> machine_java_executables(const JavaSearchPlaces& places) {
  std::vector<fs::path> found;
  if (places.java_home) push_java_candidate(found, *places.java_home / kJavaInHome);
  for (const fs::path& java : platform::find_all_in_path("java", places.path_value)) {
    push_java_candidate(found, java);
  }
  for (const fs::path& root : places.install_roots) {
    for (const fs::path& java : java_homes_in(root)) push_java_candidate(found, java);
  }
  return found;
}

std::vector<fs::path> discover_java_executables(const JavaSearchPlaces& places) {
  std::vector<fs::path> found = machine_java_executables(places);
  // Runtimes-folder entries come after the machine's, so a runtime reached both ways keeps the
  // machine entry's place in the list.
  for (const fs::path& java : runtimes_folder_executables(places.runtimes_dir)) {
    push_java_candidate(found, java);
  }
  return found;
}

}  // namespace vornic::java
