// Feeds arbitrary bytes to the pack extraction (as a ZIP file) and to the runtime extraction (from
// memory), each into a fresh folder with small caps, then walks the folders' parent: anything
// written outside the destinations, or a link leaving one, aborts the run. An archive plain enough
// for the pack extraction to inflate on its writers is also extracted through the general reader,
// and the two must agree on success and on every file written.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/filesystem.h"
#include "vornic-core/archive/internal/pack_extraction.h"
#include "vornic-core/archive/internal/zip_layout.h"
#include "vornic-core/archive/runtime_extract.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/archive/zip_extract.h"

namespace {

namespace fs = std::filesystem;

constexpr vornic::core::ExtractLimits kLimits{
    .max_entries = 64, .max_total_bytes = 4u << 20, .max_entry_bytes = 1u << 20};

fs::path make_temp_dir(const fs::path& parent, const char* prefix) {
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) abort();
  return pattern;
}

[[noreturn]] void escaped(const fs::path& path, const char* why) {
  std::fprintf(stderr, "extraction escaped its destination: %s (%s)\n", path.c_str(), why);
  abort();
}

// Every path under `parent` lies in `pack`, `general`, `runtime` or is the input file; the packs
// write no link, and every link the runtime writes points inside it.
void check_containment(const fs::path& parent, const fs::path& input, const fs::path& pack,
                       const fs::path& general, const fs::path& runtime) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(parent, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& path = it->path();
    if (path == input || path == pack || path == runtime) continue;
    if (path == general) continue;
    if (vornic::core::path_stays_within(path, pack) || vornic::core::path_stays_within(path, general)) {
      if (it->is_symlink()) escaped(path, "link written by the pack extraction");
      continue;
    }
    if (!vornic::core::path_stays_within(path, runtime)) escaped(path, "outside both destinations");
    if (it->is_symlink()) {
      const fs::path target = fs::read_symlink(path, ec);
      if (ec || target.is_absolute() || !vornic::core::path_stays_within(path.parent_path() / target, runtime)) {
        escaped(path, "link leaving the runtime folder");
      }
    }
  }
  if (ec) abort();
}

bool is_plain(const fs::path& input) {
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) abort();
  const bool plain = vornic::core::internal::plain_entries_in_data_order(vornic::core::internal::read_zip_layout(fd))
                         .has_value();
  ::close(fd);
  return plain;
}

std::vector<std::pair<std::string, std::string>> files_below(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string content;
    if (it->is_regular_file()) content = vornic::platform::read_file(it->path()).value_or("");
    out.emplace_back(fs::relative(it->path(), root).string() + (it->is_directory() ? "/" : ""), std::move(content));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Both ways of reading a plain archive give the same outcome.
void compare_readings(const fs::path& input, const fs::path& straight, const fs::path& general,
                      const vornic::core::Result<std::uint64_t>& straight_result) {
  const auto general_result = vornic::core::internal::extract_zip(
      input, general, kLimits, vornic::core::internal::ZipDataReading::GeneralReaderOnly);
  if (straight_result.has_value() != general_result.has_value()) {
    std::fprintf(stderr, "readings disagree: %s / %s\n",
                 straight_result ? "ok" : straight_result.error().message.c_str(),
                 general_result ? "ok" : general_result.error().message.c_str());
    abort();
  }
  if (straight_result && (*straight_result != *general_result || files_below(straight) != files_below(general))) {
    std::fprintf(stderr, "readings wrote different files\n");
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A parent of its own per input, so the walk sees only what this input wrote.
  const fs::path parent = make_temp_dir(fs::temp_directory_path(), "fuzz-zip");
  const fs::path input = parent / "input.zip";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const fs::path pack = make_temp_dir(parent, "pack");
  const fs::path runtime = make_temp_dir(parent, "runtime");
  const fs::path general = make_temp_dir(parent, "general");
  const auto pack_result = vornic::core::extract_zip_safely(input, pack, kLimits);
  if (is_plain(input)) compare_readings(input, pack, general, pack_result);
  (void)vornic::core::extract_jre_archive(std::as_bytes(std::span(data, size)), runtime, kLimits);
  check_containment(parent, input, pack, general, runtime);
  std::error_code ec;
  fs::remove_all(parent, ec);
  return 0;
}
