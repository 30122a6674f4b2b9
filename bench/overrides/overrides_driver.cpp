// Installs a pack into a new instance folder by one of two routes: `mrpack PACK DIR`, the Modrinth
// pack installer (an index of no files, so nothing is downloaded: the overrides alone), or `zip
// PACK DIR`, the plain ZIP pack extraction.

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "vornic-packs/mrpack.h"
#include "vornic-packs/pack_clients.h"
#include "vornic-packs/pack_extract.h"

namespace {

class QuietEvents final : public vornic::packs::ProgressSink {
 public:
  tl::expected<void, std::string> emit(const vornic::packs::DownloadProgressPayload&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view route = argc == 4 ? argv[1] : "";
  if (route != "mrpack" && route != "zip") {
    std::fprintf(stderr, "usage: %s mrpack|zip PACK INSTANCE_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path pack = argv[2];
  const std::filesystem::path instance = argv[3];
  std::filesystem::create_directories(instance);
  if (route == "zip") {
    auto n = vornic::packs::extract_pack_content(pack, instance, {});
    if (!n) {
      std::fprintf(stderr, "%s\n", n.error().message.c_str());
      return 1;
    }
    return 0;
  }
  QuietEvents events;
  vornic::core::HttpClient client(vornic::packs::modrinth_download_client_settings());
  vornic::packs::PackInstallContext ctx{instance, {"bench", "v1", "Bench"}, events, 40, 98, nullptr, {}, {}};
  auto out = vornic::packs::install_mrpack(pack, ctx, client);
  if (!out) {
    std::fprintf(stderr, "%s\n", out.error().message.c_str());
    return 1;
  }
  return 0;
}
