// Feeds arbitrary bytes to the pack extraction (as a ZIP file) and to the runtime extraction (from
// memory), each into a fresh folder with small caps, then walks the folders' parent: anything
// written outside the destinations, or a link leaving one, aborts the run.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "vornic-core/runtime_extract.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/zip_extract.h"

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

// Every path under `parent` lies in `pack`, in `runtime` or is the input file; the pack writes no
// link, and every link the runtime writes points inside it.
void check_containment(const fs::path& parent, const fs::path& input, const fs::path& pack,
                       const fs::path& runtime) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(parent, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& path = it->path();
    if (path == input || path == pack || path == runtime) continue;
    if (vornic::core::path_stays_within(path, pack)) {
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
  (void)vornic::core::extract_zip_safely(input, pack, kLimits);
  (void)vornic::core::extract_jre_archive(std::as_bytes(std::span(data, size)), runtime, kLimits);
  check_containment(parent, input, pack, runtime);
  std::error_code ec;
  fs::remove_all(parent, ec);
  return 0;
}
