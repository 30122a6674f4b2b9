#include "vornic-packs/fresh_install_writer.h"

#include <utility>

#include "vornic-packs/internal/file_below_a_file.h"

namespace vornic::packs {

namespace fs = std::filesystem;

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
  std::set<std::string> told = told_;
  for (const fs::path& relative : relatives) told.insert(relative.generic_string());
  std::set<std::string> made = folders_;
  for (const fs::path& folder : folders) made.insert(folder.generic_string());
  if (auto clash = internal::file_below_a_file(told, made)) {
    return tl::unexpected(PrepareFailure{
        fs::path(clash->below), {OverrideWriteFailure::Stage::CreateDirectory, root_ / clash->above,
                                 internal::in_the_way_text(clash->above, clash->below, "是整合包的文件")}});
  }
  told_ = std::move(told);
  folders_ = std::move(made);
  return {};
}

}  // namespace vornic::packs
