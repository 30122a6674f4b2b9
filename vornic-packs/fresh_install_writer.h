#pragma once
// A fresh install's writer: it places every file in the instance directory as the instance's own
// writer does, and judges together every file the install tells it of (its archives' files, its
// downloads, its override files) before the first is placed: no install can place a file and
// another file below it, and which of the two would fail would be chance.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "vornic-packs/override_writer.h"

namespace vornic::packs {

class FreshInstallWriter final : public OverrideWriter {
 public:
  explicit FreshInstallWriter(std::filesystem::path instance_dir);

  tl::expected<void, OverrideWriteFailure> make_directory(const std::filesystem::path& relative) override;
  tl::expected<bool, OverrideWriteFailure> write_file(const std::filesystem::path& relative,
                                                      const OverrideContent& content) override;
  // Refuses a file of the pack that lies below another of its files, told now or before: the
  // deeper one (PrepareFailure::relative), CreateDirectory at the other, whose text names both:
  // "{above} 挡在 {below} 的路径上: 它是整合包的文件" (each path quoted). A folder at a told file's
  // place is refused too: CreateFile at it, "{path} 处是目录，整合包的文件不会替换它".
  tl::expected<void, PrepareFailure> prepare(const std::vector<std::filesystem::path>& relatives) override;
  // As prepare, with the folders an archive's extraction makes from its folder entries: a file
  // of their name or on their way is refused too (the folder named with "/" at its end).
  tl::expected<void, PrepareFailure> prepare(const std::vector<std::filesystem::path>& relatives,
                                             const std::vector<std::filesystem::path>& folders);

 private:
  std::filesystem::path root_;
  InstanceOverrideWriter writer_;
  std::set<std::string> told_;
  std::set<std::string> folders_;
};

}  // namespace vornic::packs
