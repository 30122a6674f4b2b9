/*
 * Reads the launcher's local versions and announcements documents and derives the update summary
 * the page shows. Both documents are found with locate_data_document over the given places, parsed
 * with the core JSON parser and returned in nlohmann form. Every failure on the versions path
 * falls back to the built-in document. Each failure on the announcements path comes back as
 * prefixed text.
 */
#include "src/updates/release_and_news_documents.h"

#include <cstring>
#include <string>

#include "platform/filesystem.h"
#include "src/updates/build_version.h"
#include "src/updates/version_number.h"
#include "vornic-core/json.h"

namespace quenvar::updates {
namespace json = vornic::core::json;

namespace {

TextResult<nlohmann::ordered_json> parse_json(const std::string& text) {
  auto doc = json::parse(text);
  if (!doc) return tl::unexpected(doc.error().message);
  return doc->to_nlohmann();
}

// The system's reason alone ("Is a directory"), as the page shows it after its own prefix.
std::string reason(const vornic::platform::Error& e) {
  // A nonzero system code is turned into its strerror text. Only a code of 0 falls back to the
  // error's own message.
  if (e.code != 0) return std::strerror(e.code);
  return e.message;
}

}  // namespace

nlohmann::ordered_json builtin_versions_document() {
  return nlohmann::ordered_json{
      {"launcher",
       {{"version", kBuildVersion}, {"latest_version", kBuildVersion}, {"download_url", ""}, {"changelog", "初始版本发布"}}},
      {"modpacks", nlohmann::ordered_json::object()}};
}

nlohmann::ordered_json load_versions_document(const DataDocumentPlaces& places) {
  auto found = locate_data_document("versions.json", places);
  // A lookup error and a lookup that found nothing both give the built-in document, as do the read
  // and parse failures below.
  if (!found || !*found) return builtin_versions_document();
  auto text = vornic::platform::read_file(**found);
  if (!text) return builtin_versions_document();
  auto doc = parse_json(*text);
  if (!doc) return builtin_versions_document();
  return std::move(*doc);
}

CommandResult fetch_announcements(const DataDocumentPlaces& places) {
  auto found = locate_data_document("announcements.json", places);
  if (!found) {
    const DataDocumentError& e = found.error();
    return tl::unexpected((e.place == DataDocumentError::Place::Executable ? "获取可执行文件路径失败: "
                                                                           : "获取当前目录失败: ") +
                          e.message);
  }
  // A document found in no place is not an error: the page gets an empty list.
  if (!*found) return nlohmann::ordered_json{{"announcements", nlohmann::ordered_json::array()}};
  auto text = vornic::platform::read_file(**found);
  if (!text) return tl::unexpected("读取文件失败: " + reason(text.error()));
  auto doc = parse_json(*text);
  if (!doc) return tl::unexpected("解析JSON失败: " + doc.error());
  return std::move(*doc);
}

nlohmann::ordered_json launcher_update_info(const nlohmann::ordered_json& versions_document) {
  // A document that is not an object, or whose "launcher" is missing or not an object, is treated
  // as an empty launcher object, so every lookup below misses.
  const nlohmann::ordered_json no_launcher = nlohmann::ordered_json::object();
  const nlohmann::ordered_json* launcher = &no_launcher;
  if (versions_document.is_object()) {
    auto it = versions_document.find("launcher");
    if (it != versions_document.end() && it->is_object()) launcher = &*it;
  }
  // A field is copied whatever its JSON type, and a missing key becomes null.
  auto copied = [&](const char* key) {
    auto it = launcher->find(key);
    return it == launcher->end() ? nlohmann::ordered_json(nullptr) : *it;
  };
  // latest_version wins, then version, then the build's own, and a non-string value is skipped.
  // For example, {"launcher":{"version":"0.0.9"}} gives latest "0.0.9", while an empty document
  // gives kBuildVersion, compared with itself.
  std::string latest(kBuildVersion);
  if (auto it = launcher->find("latest_version"); it != launcher->end() && it->is_string()) {
    latest = it->get<std::string>();
  } else if (auto v = launcher->find("version"); v != launcher->end() && v->is_string()) {
    latest = v->get<std::string>();
  }
  bool has_update = is_newer_version(latest, kBuildVersion);
  return nlohmann::ordered_json{{"current_version", kBuildVersion}, {"latest_version", latest},
                                {"has_update", has_update},         {"download_url", copied("download_url")},
                                {"changelog", copied("changelog")}, {"sha256", copied("sha256")},
                                {"file_size", copied("file_size")}, {"date", copied("date")}};
}

}  // namespace quenvar::updates
