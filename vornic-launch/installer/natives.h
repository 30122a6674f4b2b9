#pragma once
// The natives folder: rebuilt from nothing on every natives step, then filled from the version's
// natives JARs with their native-library entries, each under its bare file name.
// The launch fills the same folder by another rule on purpose (launch/launch_natives.h): every
// entry under the archive's own folders, and only when the folder is empty. After an install
// the folder is full, so the launch leaves the installer's bare names alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vornic-core/archive/extract_limits.h"
#include "vornic-launch/installer_error.h"

namespace vornic::launch {

// Natives JARs of real versions unpack to a few MiB; these caps stop a hostile JAR long before
// it fills the disk. They count every natives JAR of one step together.
inline constexpr core::ExtractLimits kNativesExtractLimits{
    .max_entries = core::MAX_ARCHIVE_ENTRIES,
    .max_total_bytes = 1ULL << 30,  // 1 GiB
};

// Whether an entry is a native library: its lower-cased name ends with ".dll", ".so", ".dylib"
// or ".jnilib", or holds ".so." anywhere (versioned shared objects).
bool is_native_library_name(std::string_view entry_name);

// The last non-empty component of an entry name ("/" and backslash separate); nothing when
// the name has none.
std::optional<std::string> native_output_name(std::string_view entry_name);

// Removes the natives folder with everything in it and creates it again; failures are ignored
// (a later write into it reports them). A symbolic link in its place is removed, not followed.
void rebuild_natives_dir(const std::filesystem::path& natives_dir);

// What one natives step may still unpack; shared by the JARs of the step.
class ExtractBudget {
 public:
  explicit ExtractBudget(const core::ExtractLimits& limits) : limits_(limits) {}
  // Zip errors once an entry or a byte more than the limits allow is taken.
  InstallResult<void> take_entry();
  InstallResult<void> take_bytes(std::uint64_t n);

 private:
  core::ExtractLimits limits_;
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

// Unpacks the native-library entries of one JAR directly into `natives_dir`, one entry after
// the other.
InstallResult<void> extract_native_jar(const std::filesystem::path& jar,
                                       const std::filesystem::path& natives_dir, ExtractBudget& budget,
                                       std::stop_token stop);

// extract_native_jar for every JAR, in list order (a later JAR wins a shared output name),
// under one budget. Failures: Io "IO error: ..." when a JAR cannot be
// opened or an output cannot be written; Zip "Zip error: ..." for an archive that does not read,
// an entry name that is not UTF-8 or not a safe file name, or a cap that is passed. A file
// already in the folder is replaced, never written through when it is a symbolic link.
InstallResult<void> extract_native_jars(const std::vector<std::filesystem::path>& jars,
                                        const std::filesystem::path& natives_dir,
                                        const core::ExtractLimits& limits, std::stop_token stop);

}  // namespace vornic::launch
