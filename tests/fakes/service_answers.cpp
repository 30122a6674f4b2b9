#include "tests/fakes/service_answers.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "vornic-core/hex.h"
#include "vornic-core/sha.h"

namespace vornic::fakes {

using Json = nlohmann::json;

std::string sha1_hex(std::string_view bytes) { return core::sha_hex(core::DigestKind::Sha1, bytes); }
std::string sha256_hex(std::string_view bytes) { return core::sha_hex(core::DigestKind::Sha256, bytes); }
std::string sha512_hex(std::string_view bytes) { return core::sha_hex(core::DigestKind::Sha512, bytes); }

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("md5 failed");
  }
  return core::hex_encode(std::span(digest, length), core::HexCase::Lower);
}

Json curseforge_file(const CurseForgeFile& f) {
  return {{"id", f.id},
          {"gameId", 432},
          {"modId", f.mod_id},
          {"isAvailable", true},
          {"displayName", f.file_name},
          {"fileName", f.file_name},
          {"releaseType", 1},
          {"fileStatus", 4},
          {"hashes", Json::array({{{"value", sha1_hex(f.bytes)}, {"algo", 1}}, {{"value", md5_hex(f.bytes)}, {"algo", 2}}})},
          {"fileDate", "2023-08-20T14:51:33.397Z"},
          {"fileLength", f.bytes.size()},
          {"downloadCount", 1520},
          {"downloadUrl", f.download_url ? Json(*f.download_url) : Json(nullptr)},
          {"gameVersions", Json::array({f.game_version, f.loader})},
          {"sortableGameVersions", Json::array({{{"gameVersionName", f.game_version},
                                                 {"gameVersionPadded", "0000000001.0000000020.0000000001"},
                                                 {"gameVersion", f.game_version},
                                                 {"gameVersionReleaseDate", "2023-06-12T00:00:00Z"},
                                                 {"gameVersionTypeId", 75125}}})},
          {"dependencies", Json::array()},
          {"alternateFileId", 0},
          {"isServerPack", false},
          {"fileFingerprint", 3088416513u},
          {"modules", Json::array({{{"name", "META-INF"}, {"fingerprint", 1802287512u}}})}};
}

Json curseforge_mod(std::uint32_t id, std::string_view name, std::string_view slug, std::uint32_t class_id,
                    std::uint32_t main_file_id) {
  return {{"id", id},
          {"gameId", 432},
          {"name", name},
          {"slug", slug},
          {"links",
           {{"websiteUrl", "https://www.curseforge.invalid/minecraft/mc-mods/" + std::string(slug)},
            {"wikiUrl", ""},
            {"issuesUrl", ""},
            {"sourceUrl", ""}}},
          {"summary", "A stand-in."},
          {"status", 4},
          {"downloadCount", 1520},
          {"isFeatured", false},
          {"primaryCategoryId", 423},
          {"categories", Json::array()},
          {"classId", class_id},
          {"authors",
           Json::array({{{"id", 1}, {"name", "someone"}, {"url", "https://www.curseforge.invalid/members/someone"}}})},
          {"logo", nullptr},
          {"screenshots", Json::array()},
          {"mainFileId", main_file_id},
          {"latestFiles", Json::array()},
          {"latestFilesIndexes", Json::array()},
          {"latestEarlyAccessFilesIndexes", Json::array()},
          {"dateCreated", "2016-01-01T00:00:00Z"},
          {"dateModified", "2023-08-20T14:51:33.397Z"},
          {"dateReleased", "2023-08-20T14:51:33.397Z"},
          {"allowModDistribution", true},
          {"gamePopularityRank", 100},
          {"isAvailable", true},
          {"thumbsUpCount", 0}};
}

std::string curseforge_data(const Json& value) { return Json{{"data", value}}.dump(); }

Json launcher_dlc(const LauncherDlc& d) {
  const Json version = {{"version", d.version}, {"download_url", d.download_url}, {"sha256", d.sha256}};
  return {{"id", d.id},
          {"name", d.name},
          {"description", "Extra content for " + d.name},
          {"author", "Quenvar"},
          {"icon", "https://cdn.example.invalid/dlc/" + d.id + ".png"},
          {"latest_version", version},
          {"versions", Json::array({version})}};
}

std::string launcher_dlc_list(const std::vector<LauncherDlc>& dlcs) {
  Json list = Json::array();
  for (const LauncherDlc& d : dlcs) list.push_back(launcher_dlc(d));
  return Json{{"dlcs", list}}.dump();
}

}  // namespace vornic::fakes
