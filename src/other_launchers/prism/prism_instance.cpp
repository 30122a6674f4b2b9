/*
 * Reads a launcher instance folder and turns it into version texts. The display name is the first
 * non-empty "name" value of a key=value file. The component list's JSON "components" array gives
 * the game version and a loader text, and a later loader replaces an earlier one.
 * prism_version_texts combines both results with the display name.
 */
#include "src/other_launchers/prism/prism_instance.h"

#include <string_view>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/text.h"
#include "vornic-core/utf8.h"

namespace quenvar {

namespace fs = std::filesystem;
namespace json = vornic::core::json;

std::optional<std::string> read_prism_display_name(const fs::path& instance_cfg) {
  auto text = vornic::platform::read_file(instance_cfg);
  // Text that is not valid UTF-8 yields nothing, the same as an unreadable file.
  if (!text || !vornic::core::is_valid_utf8(*text)) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = vornic::core::trim_unicode(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::size_t eq = line.find('=');
    // Sections are not tracked, so a "name" key in any section counts. For example, "  name = My
    // Pack " yields "My Pack", while "name=" moves on to later lines.
    if (eq == std::string_view::npos || vornic::core::trim_unicode(line.substr(0, eq)) != "name") continue;
    std::string_view value = vornic::core::trim_unicode(line.substr(eq + 1));
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

namespace {

std::string string_or_empty(const json::Value& v, std::string_view key) {
  const json::Value* m = v.kind() == json::Value::Kind::Object ? v.find(key) : nullptr;
  // A non-object component, or a missing or non-string member, gives "", so such a component
  // matches no uid below.
  return m && m->kind() == json::Value::Kind::String ? m->as_string() : std::string();
}

std::optional<std::string_view> loader_prefix(std::string_view uid) {
  if (uid == "net.minecraftforge") return "Forge ";
  if (uid == "net.neoforged") return "NeoForge ";
  if (uid == "net.fabricmc.fabric-loader") return "Fabric ";
  if (uid == "org.quiltmc.quilt-loader") return "Quilt ";
  return std::nullopt;
}

}  // namespace

PrismComponents read_prism_components(const fs::path& mmc_pack) {
  PrismComponents out;
  auto text = vornic::platform::read_file(mmc_pack);
  if (!text) return out;
  auto doc = json::parse(*text);
  if (!doc || doc->kind() != json::Value::Kind::Object) return out;
  const json::Value* components = doc->find("components");
  if (!components || components->kind() != json::Value::Kind::Array) return out;
  for (const json::Value& c : components->items()) {
    std::string uid = string_or_empty(c, "uid");
    const json::Value* version = c.kind() == json::Value::Kind::Object ? c.find("version") : nullptr;
    // A string "version" wins over "cachedVersion". With neither, the text is "", and an empty
    // game version is later shown as unknown.
    std::string ver = version && version->kind() == json::Value::Kind::String
                          ? version->as_string()
                          : string_or_empty(c, "cachedVersion");
    if (uid == "net.minecraft") {
      out.game_version = ver;
    } else if (auto prefix = loader_prefix(uid)) {
      // For example, uid "net.fabricmc.fabric-loader" with version "0.15.7" gives "Fabric 0.15.7".
      out.loader = std::string(*prefix) + ver;
    }
  }
  return out;
}

PrismVersionTexts prism_version_texts(const PrismComponents& components, const std::string& display_name) {
  std::string game = components.game_version && !components.game_version->empty()
                         ? *components.game_version
                         : std::string("未知");
  if (components.loader) return {game + " (" + *components.loader + ")", game};
  // The display name stands in only when neither game nor loader is known. A game version that
  // literally reads "未知" is treated the same way.
  if (game == "未知") return {display_name, game};
  return {game, game};
}

}  // namespace quenvar
