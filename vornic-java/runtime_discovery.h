#pragma once
// Where Java runtimes are looked for on this machine, and the list of executables found there.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vornic::java {

// The places searched, made once from the values the caller hands in, so tests give their own.
struct JavaSearchPlaces {
  std::optional<std::filesystem::path> java_home;  // $JAVA_HOME, only when absolute
  std::string path_value;                          // $PATH, searched by our own rules
  // Folders whose sub-folders are Java homes: /usr/lib/jvm, /usr/lib64/jvm, /opt/java, ~/.jdks.
  std::vector<std::filesystem::path> install_roots;
  std::filesystem::path runtimes_dir;  // the launcher's own downloads; empty: none
};

// Where this machine's Java homes are installed: /usr/lib/jvm, /usr/lib64/jvm, /opt/java.
std::vector<std::filesystem::path> usual_java_install_roots();

// The places of this machine: `java_home` and `path` (the values of $JAVA_HOME and $PATH, as the
// caller read them; a JAVA_HOME that is not absolute is ignored), `install_roots` (and `home`'s
// ".jdks" when the caller knows the home folder) and the launcher's `runtimes_dir`.
JavaSearchPlaces system_java_search_places(const std::optional<std::string>& java_home,
                                           const std::optional<std::string>& path,
                                           const std::optional<std::filesystem::path>& home,
                                           std::filesystem::path runtimes_dir,
                                           std::vector<std::filesystem::path> install_roots =
                                               usual_java_install_roots());

// Appends `candidate` when something exists there and no entry of the list reaches the same
// file: paths are compared by where their links lead (/usr/bin/java, /bin/java and a JDK's
// bin/java are one runtime). Of the paths that reach one file, the entry keeps its place and
// holds the one inside its own Java home: the path whose home (the folder holding its "bin"),
// resolved, lies closest above the file; on a tie the path met first.
void push_java_candidate(std::vector<std::filesystem::path>& list,
                         const std::filesystem::path& candidate);

// "bin/java" of each sub-folder of `root`, in sorted name order. Links and hidden entries are
// passed over (distributions add links such as java-1.17.0-openjdk-amd64 beside the real
// folder); a root that cannot be listed gives nothing.
std::vector<std::filesystem::path> java_homes_in(const std::filesystem::path& root);

// The runtimes the launcher unpacked: each install folder (temurin_21) holds the archive's top
// folder, whose "bin/java" is the runtime; an archive without a top folder puts "bin" directly
// in the install folder. Only these two depths are searched, and links are never followed.
std::vector<std::filesystem::path> runtimes_folder_executables(
    const std::filesystem::path& runtimes_dir);

// Runtimes installed on the machine: $JAVA_HOME/bin/java, every "java" on $PATH (never the
// current directory), then the homes of each install root; duplicates dropped.
std::vector<std::filesystem::path> machine_java_executables(const JavaSearchPlaces& places);

// machine_java_executables followed by the launcher's own runtimes.
std::vector<std::filesystem::path> discover_java_executables(const JavaSearchPlaces& places);

}  // namespace vornic::java
