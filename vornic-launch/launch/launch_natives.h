#pragma once
// Natives at launch: when the game root's "natives" folder is empty, the version's native
// archives are unpacked into it (their folder structure kept, "META-INF" left out). Unpacking
// goes into a temporary folder that replaces "natives" only when complete, so a failure midway
// never leaves a folder that later launches would take as ready.
// The installer fills the same folder by another rule on purpose (installer/natives.h): only
// native libraries, each under its bare name, rebuilt on every install. The launch never touches
// a folder that has entries, so the two rules never mix in one folder.

#include <filesystem>
#include <span>

#include "platform/log_sink.h"
#include "vornic-launch/launch/launch_error.h"
#include "vornic-loaders/version.h"

namespace vornic::launch {

// Nothing to do when "natives" already has entries or the version lists no natives. Entries
// with unsafe names, symbolic links and "META-INF" are skipped; each archive is unpacked once.
// Failures: NativesDirCreate, NativeArchiveMissing, NativeArchiveOpen, NativeArchiveRead,
// NativeEntryRead, NativeDirCreate, NativeParentCreate, NativeFileWrite, NativeFileExtract,
// NativesEmpty.
LaunchResult<void> ensure_natives_ready(const loaders::Version& version, const std::filesystem::path& game_root,
                                        std::span<const std::filesystem::path> external_roots,
                                        const platform::LogSink& log);

}  // namespace vornic::launch
