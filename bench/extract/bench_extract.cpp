// Benchmark driver: `make-zip FILE` writes the benchmark archive (5,000 entries in 50 folders,
// about 200 MiB on disk and 320 MiB unpacked: compressible text deflated, incompressible bytes
// stored); `extract FILE DIR` unpacks it with the pack extraction.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "vornic-core/archive/zip_extract.h"

namespace {

constexpr int kEntries = 5000;
constexpr int kFolders = 50;

std::string compressible(std::mt19937_64& rng, std::size_t size) {
  static constexpr std::string_view kWords[] = {"block", "item", "texture", "model", "state", "loot", "{", "}",
                                                "\"id\":", "minecraft:", " ", "\n", "0", "1", "true", "false"};
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += kWords[rng() % std::size(kWords)];
  out.resize(size);
  return out;
}

std::string incompressible(std::mt19937_64& rng, std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t v = rng();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
  }
  return out;
}

int make_zip(const char* path) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (archive_write_open_filename(a, path) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s\n", archive_error_string(a));
    return 1;
  }
  std::mt19937_64 rng(20240601);
  for (int i = 0; i < kEntries; ++i) {
    const std::size_t size = 1024 + rng() % (128 * 1024 - 1024);  // about 64 KiB on average
    const bool text = i % 2 == 0;
    const std::string data = text ? compressible(rng, size) : incompressible(rng, size);
    if (text) {
      archive_write_zip_set_compression_deflate(a);
    } else {
      archive_write_zip_set_compression_store(a);
    }
    const std::string name = "folder" + std::to_string(i % kFolders) + "/entry" + std::to_string(i) + (text ? ".json" : ".bin");
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return 0;
}

int extract(const char* archive_path, const char* destination) {
  const auto written = vornic::core::extract_zip_safely(archive_path, destination);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  return *written == kEntries ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "make-zip" && argc == 3) return make_zip(argv[2]);
  if (mode == "extract" && argc == 4) return extract(argv[2], argv[3]);
  std::fprintf(stderr, "usage: bench_extract make-zip FILE | extract FILE DIR\n");
  return 2;
}
