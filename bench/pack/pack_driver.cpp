// Installs a ".mrpack" into a directory with the Modrinth pack installer (six files at a time,
// SHA-512 checked) and prints the seconds it took. Usage: bench_pack PACK INSTANCE_DIR.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "vornic-packs/mrpack.h"
#include "vornic-packs/pack_clients.h"

namespace {

class QuietEvents final : public vornic::packs::ProgressSink {
 public:
  tl::expected<void, std::string> emit(const vornic::packs::DownloadProgressPayload&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PACK INSTANCE_DIR\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[2]);
  QuietEvents events;
  vornic::core::HttpClient client(vornic::packs::modrinth_download_client_settings());
  vornic::packs::PackInstallContext ctx{argv[2], {"bench", "v1", "Bench"}, events, 40, 98, nullptr, {}, {}};
  auto start = std::chrono::steady_clock::now();
  auto out = vornic::packs::install_mrpack(argv[1], ctx, client);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!out) {
    std::fprintf(stderr, "%s\n", out.error().message.c_str());
    return 1;
  }
  if (!out->failures.empty()) {
    std::fprintf(stderr, "%zu files failed, first: %s\n", out->failures.size(),
                 out->failures[0].error.value_or("").c_str());
    return 1;
  }
  std::printf("%llu files in %.3f s\n", static_cast<unsigned long long>(out->file_count), took.count());
  return 0;
}
