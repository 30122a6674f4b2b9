#include "vornic-java/jre_downloader.h"

#include <system_error>
#include <vector>

#include "platform/filesystem.h"
#include "vornic-core/download.h"
#include "vornic-core/download_error.h"
#include "vornic-core/archive/runtime_extract.h"
#include "vornic-core/sink.h"
#include "vornic-core/text.h"
#include "vornic-core/validator.h"
#include "vornic-java/internal/mapped_file.h"

namespace vornic::java {
namespace fs = std::filesystem;
namespace {

// Removes a path when the install leaves, whatever the outcome.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    if (!path.empty()) (void)platform::remove_all_no_follow(path);
  }
};

JreError transfer_error(const core::Error& e) {
  if (e.kind == core::ErrorKind::Cancelled) return jre_cancelled();
  // A digest or size that differs is the service's promise broken, not a transfer problem.
  if (e.kind == core::ErrorKind::Checksum) return jre_download(e.message);
  return jre_download("Download failed: " + core::to_download_error(e).text());
}

// Streams the archive to `archive`, checked against the published digest (and size).
JreResult<void> download_archive(const RuntimeSources& sources, const RuntimePackage& package,
                                 const fs::path& archive, std::stop_token stop) {
  core::Request request{std::string(core::trim_ascii(package.url)), {}};
  core::FileSink sink(archive);
  core::DigestValidator digest(package.checksum.kind, package.checksum.hex);
  std::optional<core::SizeValidator> size;
  std::vector<core::Validator*> validators{&digest};
  if (package.size) validators.push_back(&size.emplace(*package.size));
  auto done = core::download(sources.client, request, sink, validators, stop);
  if (!done) return tl::unexpected(transfer_error(done.error()));
  return {};
}

// The path of "bin/java" below the first entry of `dir`, relative to `dir`.
JreResult<fs::path> locate_java_executable(const fs::path& dir, const fs::path& reported_dir) {
  auto names = platform::list_dir_sorted(dir);
  if (!names) return tl::unexpected(jre_io(names.error().message));
  if (names->empty()) return tl::unexpected(jre_not_found(reported_dir));
  fs::path relative = fs::path(names->front()) / "bin" / "java";
  std::error_code ec;
  if (!fs::is_regular_file(dir / relative, ec))
    return tl::unexpected(jre_not_found(reported_dir / relative));
  return relative;
}

// A unique hidden name beside the install folder ending in `suffix`: discovery never probes a
// half-unpacked runtime, and two installs never share a file.
JreResult<fs::path> hidden_temp_beside(const fs::path& install_dir, std::string_view suffix) {
  auto beside = platform::unique_temp_path_beside(install_dir);
  if (!beside) return tl::unexpected(jre_io(beside.error().message));
  return beside->parent_path() / ("." + beside->filename().string() + std::string(suffix));
}

// Unpacks `archive` into a fresh staging folder and moves it over `install_dir`.
JreResult<fs::path> unpack(const fs::path& archive, const fs::path& install_dir) {
  auto staging = hidden_temp_beside(install_dir, "");
  if (!staging) return tl::unexpected(staging.error());
  RemoveOnExit cleanup{*staging};
  std::error_code ec;
  fs::create_directory(*staging, ec);
  if (ec) return tl::unexpected(jre_io(ec.message()));
  {
    auto mapped = internal::MappedFile::open(archive);
    if (!mapped) return tl::unexpected(jre_io(mapped.error()));
    auto extracted = core::extract_jre_archive(mapped->bytes(), *staging);
    if (!extracted) return tl::unexpected(jre_extraction(extracted.error().message));
  }
  auto java = locate_java_executable(*staging, install_dir);
  if (!java) return tl::unexpected(java.error());
  if (auto removed = platform::remove_all_no_follow(install_dir); !removed) {
    return tl::unexpected(jre_io(removed.error().message));
  }
  fs::rename(*staging, install_dir, ec);
  if (ec) return tl::unexpected(jre_io(ec.message()));
  cleanup.path.clear();
  return *java;
}

}  // namespace

void remove_dead_install_leftovers(const fs::path& runtimes_dir) {
  // The staging folders, and the archives' partial downloads: names the sweep knows.
  core::remove_stale_temp_files(runtimes_dir);
  // An archive is hidden_temp_beside's name with ".archive" after it.
  constexpr std::string_view kArchive = ".archive";
  auto names = platform::list_dir_sorted(runtimes_dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!name.ends_with(kArchive) || !name.starts_with('.')) continue;
    if (!core::names_stale_temp_file(std::string_view(name).substr(1, name.size() - 1 - kArchive.size()))) continue;
    const fs::path path = runtimes_dir / name;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
  }
}

JreResult<fs::path> install_java_runtime(const RuntimeSources& sources,
                                         const fs::path& runtimes_dir,
                                         JavaDistribution distribution, std::uint8_t major,
                                         std::stop_token stop) {
  fs::path install_dir = runtime_install_dir_name(runtimes_dir, distribution, major);
  auto package = runtime_download_url(sources, distribution, major, stop);
  if (stop.stop_requested()) return tl::unexpected(jre_cancelled());
  if (!package)
    return tl::unexpected(jre_download("Failed to get download URL: " + package.error().message));

  auto archive = hidden_temp_beside(install_dir, ".archive");
  if (!archive) return tl::unexpected(archive.error());
  RemoveOnExit remove_archive{*archive};
  if (auto fetched = download_archive(sources, *package, *archive, stop); !fetched) {
    return tl::unexpected(fetched.error());
  }
  if (stop.stop_requested()) return tl::unexpected(jre_cancelled());

  auto java = unpack(*archive, install_dir);
  if (!java) return tl::unexpected(java.error());
  std::error_code ec;
  fs::path absolute = fs::absolute(install_dir / *java, ec);
  if (ec) return tl::unexpected(jre_io(ec.message()));
  return absolute.lexically_normal();
}

}  // namespace vornic::java
