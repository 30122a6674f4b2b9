#pragma once
// Installing a Java runtime from a distribution: resolve, download checked, unpack, locate.

#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "vornic-java/error.h"
#include "vornic-java/java_distribution.h"
#include "vornic-java/runtime_download_url.h"

namespace vornic::java {

// Installs `distribution` `major` into runtime_install_dir_name(runtimes_dir, ...) and returns
// the absolute path of its "bin/java". The caller creates `runtimes_dir`.
//
// The archive streams to a temporary file in `runtimes_dir` (it fails when the body stalls, not
// after a fixed time) and is checked against the digest the service publishes before anything
// is unpacked; a runtime without a published digest is refused. It is unpacked into a hidden
// staging folder, which replaces an earlier install of the same distribution and major only
// when its first entry (in name order) holds "bin/java". Nothing partial is left behind.
//
// Errors: Download "Download failed: Failed to get download URL: {DistributionError}",
// "Download failed: Download failed: {transfer error}" (the transfer error is
// "HTTP request failed: ..." or "IO error: ..."), "Download failed: {digest or size mismatch}";
// Extraction "Extraction failed: {extractor's text}"; NotFound "JRE not found at {path}" (the
// install folder when the archive was empty, else its first entry joined with "bin/java");
// Io "IO error: {}"; Cancelled when `stop` fires.
JreResult<std::filesystem::path> install_java_runtime(const RuntimeSources& sources,
                                                      const std::filesystem::path& runtimes_dir,
                                                      JavaDistribution distribution,
                                                      std::uint8_t major,
                                                      std::stop_token stop = {});

// Takes from `runtimes_dir` what installs killed on their way left: the hidden staging folders,
// archives and partial downloads of processes no longer running. A running install's stay, and
// nothing else is touched. Best effort.
void remove_dead_install_leftovers(const std::filesystem::path& runtimes_dir);

}  // namespace vornic::java
