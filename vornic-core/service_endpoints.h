#pragma once
// The base address of every outside service, in one record. The defaults are the real services;
// tests hand the code a record that points at loopback fakes. Not a user setting.
// Addresses carry no trailing slash; `version_manifest` is the document's full address.

#include <filesystem>
#include <string>

#include "vornic-core/error.h"
#include "vornic-core/json.h"

namespace vornic::core {

struct ServiceEndpoints {
  std::string version_manifest = "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";
  std::string asset_objects = "https://resources.download.minecraft.net";  // <base>/<2 hex>/<hash>
  std::string libraries = "https://libraries.minecraft.net";
  std::string maven_central = "https://repo1.maven.org/maven2";
  std::string fabric_meta = "https://meta.fabricmc.net";
  std::string fabric_maven = "https://maven.fabricmc.net";  // Fabric libraries that name no repository
  std::string quilt_meta = "https://meta.quiltmc.org";
  std::string neoforge_maven = "https://maven.neoforged.net/releases";
  std::string forge_maven = "https://maven.minecraftforge.net";
  std::string adoptium_api = "https://api.adoptium.net";
  std::string azul_api = "https://api.azul.com";
  std::string foojay_api = "https://api.foojay.io";
  std::string graalvm_download = "https://download.oracle.com/graalvm";
  std::string microsoft_login = "https://login.microsoftonline.com";
  std::string xbox_user_auth = "https://user.auth.xboxlive.com";
  std::string xbox_xsts = "https://xsts.auth.xboxlive.com";
  std::string minecraft_services = "https://api.minecraftservices.com";
  std::string curseforge_api = "https://api.curseforge.com";
  std::string curseforge_cdn = "https://edge.forgecdn.net";
  std::string launcher_api = "https://api.quenvar.org/api";
};

// Every key is optional; an absent key keeps the real service's address.
void read_record(json::RecordReader& r, ServiceEndpoints& e);

// Reads a JSON `ServiceEndpoints` file. Errors: Io when it cannot be read, Json (with the
// reader's text and position) when it is not such a record. The launcher itself reads none (its
// endpoints are the real services): the test program quenvar-invoke and the install benchmark
// read the file given with `--endpoints`, so it stays here, beside the record, for both.
Result<ServiceEndpoints> load_service_endpoints(const std::filesystem::path& path);

}  // namespace vornic::core
