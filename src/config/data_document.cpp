#include "src/config/data_document.h"

#include <system_error>

#include "platform/paths.h"
#include "src/config/internal/fs.h"

namespace quenvar {
namespace fs = std::filesystem;

DataDocumentPlaces process_data_document_places() {
  return DataDocumentPlaces{
      [] { return vornic::platform::executable_path(); },
      []() -> vornic::platform::Result<fs::path> {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (ec) return vornic::platform::fail(ec.message(), ec.value());
        return cwd;
      }};
}

namespace {

// `<prefix>/share/quenvar/data` for an executable installed as `<prefix>/bin/quenvar`, where
// `make install` puts the data documents.
fs::path installed_data_dir(const fs::path& executable) {
  return executable.parent_path().parent_path() / "share" / "quenvar" / "data";
}

}  // namespace

tl::expected<std::optional<fs::path>, DataDocumentError> locate_data_document(
    std::string_view name, const DataDocumentPlaces& places) {
  using Place = DataDocumentError::Place;
  auto exe = places.executable_path();
  if (!exe) return tl::unexpected(DataDocumentError{Place::Executable, exe.error().message});
  fs::path beside = exe->parent_path() / "data" / fs::path(name);
  if (config_internal::exists(beside)) return beside;
  fs::path shared = installed_data_dir(*exe) / fs::path(name);
  if (config_internal::exists(shared)) return shared;
  auto cwd = places.working_dir();
  if (!cwd) return tl::unexpected(DataDocumentError{Place::WorkingDir, cwd.error().message});
  fs::path in_cwd = *cwd / "data" / fs::path(name);
  if (config_internal::exists(in_cwd)) return in_cwd;
  return std::nullopt;
}

}  // namespace quenvar
