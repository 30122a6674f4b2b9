/*
 * Reads the instance's version document through the launch's shared document cache and maps each
 * kind of failure to its error text. It also picks the Java major from the document, or from the
 * game version when the document has none.
 */
#include "src/launch/parsed_version_document.h"

#include <cerrno>
#include <cstring>

#include "vornic-java/required_java_major.h"

namespace quenvar::launch {

ParsedVersionDocument instance_version_document(const std::filesystem::path& path,
                                                vornic::launch::JsonDocuments& documents) {
  const vornic::launch::JsonDocument& doc = documents.read(path);
  if (doc) return *doc;
  if (doc.error().unreadable) {
    return tl::unexpected("读取实例版本元数据失败: " + std::string(std::strerror(doc.error().code)));
  }
  // An empty file has always counted as unreadable, with no system error of its own.
  if (doc.error().empty) return tl::unexpected("读取实例版本元数据失败: " + std::string(std::strerror(errno)));
  return tl::unexpected(std::string("解析实例版本元数据失败: invalid JSON"));
}

std::uint8_t launch_java_major(const ParsedVersionDocument& document, std::string_view minecraft_version) {
  // Every other shape falls through to the game-version rule: a failed read, a non-object
  // document, a missing or non-object javaVersion, or a majorVersion such as 7, 300 or 17.0.
  if (document && document->is_object()) {
    auto java = document->find("javaVersion");
    if (java != document->end() && java->is_object()) {
      auto major = java->find("majorVersion");
      // The upper bound keeps the cast to uint8_t lossless.
      if (major != java->end() && major->is_number_unsigned() && major->get<std::uint64_t>() >= 8 &&
          major->get<std::uint64_t>() <= 255) {
        return static_cast<std::uint8_t>(major->get<std::uint64_t>());
      }
    }
  }
  return vornic::java::required_java_major(minecraft_version);
}

}  // namespace quenvar::launch
