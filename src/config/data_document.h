#pragma once
// Where the launcher's local data documents ("versions.json", "announcements.json") are found:
// the "data" folder beside the executable, then the one an install puts in the prefix's share
// folder, else the one in the working directory.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/error.h"

namespace quenvar {

// The two places to ask; tests hand in their own.
struct DataDocumentPlaces {
  std::function<vornic::platform::Result<std::filesystem::path>()> executable_path;
  std::function<vornic::platform::Result<std::filesystem::path>()> working_dir;
};

// The running executable (platform::executable_path) and the process's working directory.
DataDocumentPlaces process_data_document_places();

// Which place could not be read.
struct DataDocumentError {
  enum class Place { Executable, WorkingDir };
  Place place;
  std::string message;  // the system's description
};

// The path of document `name`: `<executable's dir>/data/<name>` when anything (file or folder)
// is there, else `<prefix>/share/quenvar/data/<name>` for an executable installed as
// `<prefix>/bin/quenvar` (where `make install` puts them), else `<working dir>/data/<name>`; nullopt when
// none holds it. The working directory is asked only when the first two places hold nothing.
tl::expected<std::optional<std::filesystem::path>, DataDocumentError> locate_data_document(
    std::string_view name, const DataDocumentPlaces& places);

}  // namespace quenvar
