/*
 * Reads a ServiceEndpoints record from a JSON file. The record reader fills each key that is
 * present and leaves every other field at its built-in address. The loader turns a file or parse
 * failure into a Result error.
 */
#include "vornic-core/service_endpoints.h"

#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

namespace vornic::core {

// Each optional call overwrites its field only when the key is present, so a file that names one
// service changes that address alone.
void read_record(json::RecordReader& r, ServiceEndpoints& e) {
  r.record("ServiceEndpoints");
  r.optional("version_manifest", e.version_manifest);
  r.optional("asset_objects", e.asset_objects);
  r.optional("libraries", e.libraries);
  r.optional("maven_central", e.maven_central);
  r.optional("fabric_meta", e.fabric_meta);
  r.optional("fabric_maven", e.fabric_maven);
  r.optional("quilt_meta", e.quilt_meta);
  r.optional("neoforge_maven", e.neoforge_maven);
  r.optional("forge_maven", e.forge_maven);
  r.optional("adoptium_api", e.adoptium_api);
  r.optional("azul_api", e.azul_api);
  r.optional("foojay_api", e.foojay_api);
  r.optional("graalvm_download", e.graalvm_download);
  r.optional("microsoft_login", e.microsoft_login);
  r.optional("xbox_user_auth", e.xbox_user_auth);
  r.optional("xbox_xsts", e.xbox_xsts);
  r.optional("minecraft_services", e.minecraft_services);
  r.optional("curseforge_api", e.curseforge_api);
  r.optional("curseforge_cdn", e.curseforge_cdn);
  r.optional("launcher_api", e.launcher_api);
}

Result<ServiceEndpoints> load_service_endpoints(const std::filesystem::path& path) {
  std::error_code ec;
  // Passing the error code keeps a failed status check from throwing. A missing path, a folder or
  // a device all end here as Io.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return fail(ErrorKind::Io, fmt::format("cannot read {}: not a readable file", path.string()));
  }
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into one string in binary mode, so the JSON decoder sees its bytes
  // unchanged.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) return fail(ErrorKind::Io, fmt::format("cannot read {}", path.string()));
  return json::decode_text<ServiceEndpoints>(text);
}

}  // namespace vornic::core
