#pragma once
// The file operations of the apply-update mode, behind an interface so tests can make them
// fail the way a busy or cross-device target does.

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace quenvar::updates {

// Each failure is the system's description of the error.
class UpdaterFiles {
 public:
  virtual ~UpdaterFiles() = default;
  // Anything at `path`, a dangling link included.
  virtual bool exists(const std::filesystem::path& path) = 0;
  virtual tl::expected<void, std::string> remove(const std::filesystem::path& path) = 0;
  virtual tl::expected<void, std::string> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Gives the file at `from` the second name `to` (which must be free); fails where the file
  // system has no hard links or `to` lies on another one.
  virtual tl::expected<void, std::string> link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Puts a copy of `from` at `to` (mode 0755) through a temporary name in `to`'s folder, so
  // `to` never holds a partial file; a failed copy leaves nothing behind.
  virtual tl::expected<void, std::string> copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The real disk.
class DiskUpdaterFiles final : public UpdaterFiles {
 public:
  bool exists(const std::filesystem::path& path) override;
  tl::expected<void, std::string> remove(const std::filesystem::path& path) override;
  tl::expected<void, std::string> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  tl::expected<void, std::string> link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  tl::expected<void, std::string> copy(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

}  // namespace quenvar::updates
