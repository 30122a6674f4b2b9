#pragma once
// The pack extraction with its choice of how entry data is read, so tests can compare both ways.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vornic-core/error.h"
#include "vornic-core/archive/extract_limits.h"
#include "vornic-core/archive/zip_extract.h"

namespace vornic::core::internal {

enum class ZipDataReading {
  // Plain archives are read by the writer threads straight from the file, others as below.
  OnEveryCore,
  // Every archive goes through the general archive reader on the reading thread.
  GeneralReaderOnly,
};

// extract_zip_safely, which passes OnEveryCore.
Result<std::uint64_t> extract_zip(const std::filesystem::path& archive_path, const std::filesystem::path& destination,
                                  const ExtractLimits& limits, ZipDataReading reading,
                                  const ExtractEntryFilter& keep = {},
                                  std::vector<std::string>* made_folders = nullptr);

}  // namespace vornic::core::internal
