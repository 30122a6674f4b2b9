#pragma once
// The instance's version document as the launch reads it: parsed once, when the instance is
// found, and again after the last step that rewrites it; handed to the steps that need its Java
// major, its libraries or its rules.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/bridge/text_result.h"
#include "vornic-launch/launch/json_documents.h"

namespace quenvar::launch {

// The launch's parsed copy of the instance's version document (the game's own model of such a
// document is vornic-loaders/vanilla/version_document.h): parsed once, or the text that says why
// it could not be read ("读取实例版本元数据失败: {e}") or parsed ("解析实例版本元数据失败: invalid JSON").
using ParsedVersionDocument = TextResult<nlohmann::ordered_json>;

// The parsed document, or the error text the cold preflight reports for it: "读取实例版本元数据失败:
// {e}" when it cannot be read (an empty file included), "解析实例版本元数据失败: invalid JSON".
// Read through `documents`: a document the launch has read already is not parsed again.
ParsedVersionDocument instance_version_document(const std::filesystem::path& path,
                                                vornic::launch::JsonDocuments& documents);

// The Java major a launch needs: the document's javaVersion.majorVersion when it has a usable
// one (8 to 255), else the rule by game version.
std::uint8_t launch_java_major(const ParsedVersionDocument& document, std::string_view minecraft_version);

}  // namespace quenvar::launch
