/*
 * Places a fresh install's files through an InstanceOverrideWriter rooted at the instance
 * directory, passing make_directory and write_file to it unchanged. prepare keeps a running set of
 * every file and folder named so far, checks the old and new names together for a file below a
 * file, then checks that no new file's place already holds a directory. The sets grow only when
 * both checks pass, so a refused call leaves the writer as it was.
 */
#include "vornic-packs/fresh_install_writer.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/log_sink.h"

#include "vornic-packs/internal/file_below_a_file.h"

namespace vornic::packs {

namespace fs = std::filesystem;

// root_ is declared before writer_, so it is already set when writer_ is built from it.
FreshInstallWriter::FreshInstallWriter(fs::path instance_dir) : root_(std::move(instance_dir)), writer_(root_) {}

tl::expected<void, OverrideWriteFailure> FreshInstallWriter::make_directory(const fs::path& relative) {
  return writer_.make_directory(relative);
}

tl::expected<bool, OverrideWriteFailure> FreshInstallWriter::write_file(const fs::path& relative,
                                                                        const OverrideContent& content) {
  return writer_.write_file(relative, content);
}

tl::expected<void, PrepareFailure> FreshInstallWriter::prepare(const std::vector<fs::path>& relatives) {
  return prepare(relatives, {});
}

tl::expected<void, PrepareFailure> FreshInstallWriter::prepare(const std::vector<fs::path>& relatives,
                                                               const std::vector<fs::path>& folders) {
  // Copies are judged, not the members, so a refusal leaves told_ and folders_ untouched.
  std::set<std::string> told = told_;
  for (const fs::path& relative : relatives) told.insert(relative.generic_string());
  std::set<std::string> made = folders_;
  for (const fs::path& folder : folders) made.insert(folder.generic_string());
  if (auto clash = internal::file_below_a_file(told, made)) {
    return tl::unexpected(PrepareFailure{
        fs::path(clash->below), {OverrideWriteFailure::Stage::CreateDirectory, root_ / clash->above,
                                 internal::in_the_way_text(clash->above, clash->below, "是整合包的文件")}});
  }
  // A folder already at a file's place (an empty one of the player's in the folder installed
  // into) is named now, not met by the write that would fail on it.
  for (const fs::path& relative : relatives) {
    std::error_code ec;
    // symlink_status: a link to a folder is not a folder here, and is left to the write.
    if (fs::is_directory(fs::symlink_status(root_ / relative, ec))) {
      const std::string rel = relative.generic_string();
      return tl::unexpected(PrepareFailure{
          relative, {OverrideWriteFailure::Stage::CreateFile, root_ / relative,
                     fmt::format("{} 处是目录，整合包的文件不会替换它", platform::log_quoted(rel))}});
    }
  }
  // Committed only after every check passed.
  told_ = std::move(told);
  folders_ = std::move(made);
  return {};
}

}  // namespace vornic::packs
