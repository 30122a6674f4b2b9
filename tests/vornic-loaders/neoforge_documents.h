/*
 * Builds small NeoForge installer documents as JSON text for tests: one library entry, an install
 * profile and a version document. ProfileParts and VersionParts hold each changeable part as raw
 * JSON text with a default. The parts are spliced in unescaped, so a case can replace one part,
 * such as libraries, and keep the rest. The profile's "json" member names "/version.json", so the
 * two documents are meant for one installer archive.
 */
#pragma once
// Small NeoForge installer documents of our own for tests, with the parts a case changes.

#include <string>
#include <string_view>

namespace vornic::fakes {

inline std::string neoforge_library_json(std::string_view name, std::string_view path, std::string_view url = "",
                                         std::string_view sha1 = "", std::string_view size = "1") {
  // Values go between quotes without escaping, so they must not contain quotes or backslashes.
  // size is raw number text, so "1" becomes the JSON number 1.
  return std::string(R"({"name": ")") + std::string(name) + R"(", "downloads": {"artifact": {"sha1": ")" +
         std::string(sha1) + R"(", "size": )" + std::string(size) + R"(, "url": ")" + std::string(url) +
         R"(", "path": ")" + std::string(path) + R"("}}})";
}

struct ProfileParts {
  std::string spec = "1";
  std::string version = "neoforge-21.1.248";
  std::string minecraft = "1.21.1";
  std::string hide_extract = "true";
  // The client value is a bracketed Maven coordinate; the metadata test expects that coordinate
  // among the merged libraries.
  std::string data = R"({"MC_EXTRA": {"client": "[net.minecraft:client:1.21.1-20240808.144430:extra]", "server": "s"}})";
  std::string processors = R"([{"sides": ["client"], "jar": "g:p:1", "classpath": ["g:p:1"], "args": ["--x"]}])";
  std::string libraries = "[]";
  // Inserted just before the closing brace, so text without a leading comma yields invalid JSON.
  std::string extra;  // more members, each with a leading comma
};

inline std::string install_profile_json(const ProfileParts& p = {}) {
  // spec and hide_extract are spliced as raw JSON, not strings, so "1" and "true" stay a number
  // and a boolean.
  return R"({"spec": )" + p.spec + R"(, "profile": "NeoForge", "version": ")" + p.version +
         R"(", "icon": "", "minecraft": ")" + p.minecraft +
         R"(", "json": "/version.json", "logo": "/big_logo.png", "welcome": "Welcome", "mirrorList": "",
         "hideExtract": )" + p.hide_extract + R"(, "data": )" + p.data + R"(, "processors": )" + p.processors +
         R"(, "libraries": )" + p.libraries + R"(, "serverJarPath": "{LIBRARY_DIR}/server.jar")" + p.extra + "}";
}

struct VersionParts {
  std::string main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
  std::string game = R"(["--fml.neoForgeVersion", "21.1.248"])";
  std::string jvm = R"(["-DignoreList=client-extra,${version_name}.jar"])";
  std::string libraries = "[]";
  std::string extra;
};

inline std::string version_json(const VersionParts& p = {}) {
  // game, jvm and libraries are raw JSON arrays. The jvm default's ignore list names
  // "${version_name}.jar", which the alias patch removes.
  return R"({"id": "neoforge-21.1.248", "time": "t", "releaseTime": "r", "type": "release", "mainClass": ")" +
         p.main_class + R"(", "inheritsFrom": "1.21.1", "arguments": {"game": )" + p.game + R"(, "jvm": )" + p.jvm +
         R"(}, "libraries": )" + p.libraries + p.extra + "}";
}

}  // namespace vornic::fakes
