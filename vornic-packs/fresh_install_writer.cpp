#include "vornic-packs/fresh_install_writer.h"

#include <utility>

#include <fmt/format.h>

#include "platform/log_sink.h"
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
  std::set<std::string> told = told_;
  for (const fs::path& relative : relatives) told.insert(relative.generic_string());
  if (auto clash = internal::file_below_a_file(told)) {
    return tl::unexpected(PrepareFailure{
        fs::path(clash->below), {OverrideWriteFailure::Stage::CreateDirectory, root_ / clash->above,
                                 fmt::format("{} 挡在 {} 的路径上: 它是整合包的文件", platform::log_quoted(clash->above),
                                             platform::log_quoted(clash->below))}});
  }
  told_ = std::move(told);
  return {};
}

}  // namespace vornic::packs
