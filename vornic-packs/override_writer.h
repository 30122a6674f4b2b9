#pragma once
// Where a pack's override files go. The installers hand every override file to one writer; the
// default writes it into the instance directory, and an update merge can supply its own writer to
// decide file by file (keep the player's copy, stage, replace).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>


namespace vornic::packs {

struct OverrideWriteFailure {
  enum class Stage { CreateDirectory, CreateFile, WriteFile };
  Stage stage = Stage::WriteFile;
  std::filesystem::path path;  // the directory or file that failed, absolute when on disk
  std::string detail;
};

// Why a writer refuses the files it was told of (OverrideWriter::prepare).
struct PrepareFailure {
  // The pack file something that must stay stands in the way of; empty when the writer could not
  // note the files at all (then `failure.detail` is the whole text).
  std::filesystem::path relative;
  // CreateDirectory: it stands on the file's way (where a folder is needed); CreateFile: it stands
  // at the file's place (a folder). `path` is what stands there, `detail` names it and says why.
  OverrideWriteFailure failure;
};

// Produces a file's bytes chunk by chunk: `write` is called with each chunk and returns false to
// stop; the function yields an error text when the bytes cannot be read.
using OverrideContent =
    std::function<tl::expected<void, std::string>(const std::function<bool(std::span<const std::byte>)>& write)>;

class OverrideWriter {
 public:
  virtual ~OverrideWriter() = default;
  // `relative` was read by core::read_pack_path and never names launcher state.
  virtual tl::expected<void, OverrideWriteFailure> make_directory(const std::filesystem::path& relative) = 0;
  // Yields whether the file was written (false: the writer chose to leave it alone).
  virtual tl::expected<bool, OverrideWriteFailure> write_file(const std::filesystem::path& relative,
                                                              const OverrideContent& content) = 0;
  // Called with the files an installer is about to write or download (the paths it will hand to
  // write_file or accepts_download next), before the first of them is placed: a writer that must
  // note them before they change (an update's record) does it here, at once for all of them.
  // Fails when it cannot, or when something that must stay stands in the way of one of them:
  // then nothing has been placed or removed yet, and the installer stops.
  virtual tl::expected<void, PrepareFailure> prepare(const std::vector<std::filesystem::path>& relatives) {
    (void)relatives;
    return {};
  }
  // Whether a pack file that would be downloaded to `relative` goes there; false leaves what
  // lies there untouched and skips the download (an update keeping the player's copy).
  virtual bool accepts_download(const std::filesystem::path& relative) {
    (void)relative;
    return true;
  }
  // Where the download for `relative` lands, relative to the instance, when not at `relative`
  // itself; the download's own task carries that place.
  virtual std::optional<std::filesystem::path> download_place(const std::filesystem::path& relative) {
    (void)relative;
    return std::nullopt;
  }
  // Called once a download's bytes for `relative` are complete in `temporary`, before they are
  // renamed into its place; an error text leaves the place as it is and fails the download.
  virtual tl::expected<void, std::string> placing_download(const std::filesystem::path& relative,
                                                           const std::filesystem::path& temporary) {
    (void)relative;
    (void)temporary;
    return {};
  }
  // Called once a download's bytes for `relative` are at `place` (`relative` itself, or what
  // download_place gave): renamed there, or found there already, the download needing none. The
  // file is in place either way.
  virtual void placed_download(const std::filesystem::path& relative, const std::filesystem::path& place) {
    (void)relative;
    (void)place;
  }
  // Whether the file now at `relative` was put there by this run's own extraction or merge, so
  // the installer may take it away again. The direct writer follows a fresh extraction, which
  // placed every entry of the archive.
  virtual bool placed_by_run(const std::filesystem::path& relative) const {
    (void)relative;
    return true;
  }
};

// Writes into the instance directory, replacing files of the same path through a temporary name
// beside each: a hard link or symbolic link at the target is replaced, never written through, and
// a failed write leaves what was there. A symbolic link on the way to a target fails the write.
class InstanceOverrideWriter final : public OverrideWriter {
 public:
  explicit InstanceOverrideWriter(std::filesystem::path instance_dir) : root_(std::move(instance_dir)) {}
  tl::expected<void, OverrideWriteFailure> make_directory(const std::filesystem::path& relative) override;
  tl::expected<bool, OverrideWriteFailure> write_file(const std::filesystem::path& relative,
                                                      const OverrideContent& content) override;

 private:
  std::filesystem::path root_;
};

}  // namespace vornic::packs
