/*
 * Evaluates the "rules" lists of raw version-document entries for the host OS, and uses that check
 * to pick argument texts and refused library names out of a document. version_json_arguments and
 * libraries_not_for_host both leave every per-object decision to launch_rules_allow.
 */
#include "vornic-launch/launch/launch_rules.h"

#include "vornic-launch/launch/internal/json_members.h"

namespace vornic::launch {
using nlohmann::ordered_json;

bool launch_rules_allow(const ordered_json& entry, std::string_view os_name) {
  const ordered_json* rules = internal::member(entry, "rules");
  if (!rules || !rules->is_array()) return true;
  // The verdict starts as refused, so an empty list, or one whose rules are all skipped, leaves
  // the entry out. Each applying rule overwrites the verdict, so the last one wins: with [allow,
  // disallow for "osx"], a "linux" host gets true and an "osx" host gets false.
  bool allowed = false;
  for (const ordered_json& rule : *rules) {
    if (internal::member(rule, "features")) continue;
    const ordered_json* os = internal::member(rule, "os");
    const auto name = os ? internal::text_member(*os, "name") : std::nullopt;
    // A rule with no "os", or with an "os" that has no text "name", applies on every host.
    if (name && *name != os_name) continue;
    // A missing or non-text "action" counts as a refusal.
    allowed = internal::text_member(rule, "action") == "allow";
  }
  return allowed;
}

std::vector<std::string> version_json_arguments(const ordered_json& doc, std::string_view key,
                                                std::string_view os_name) {
  std::vector<std::string> out;
  const ordered_json* arguments = internal::member(doc, "arguments");
  const ordered_json* list = arguments ? internal::member(*arguments, key) : nullptr;
  if (!list || !list->is_array()) return out;
  for (const ordered_json& item : *list) {
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
      continue;
    }
    // Plain strings are always kept; non-object items that are not strings are dropped.
    if (!item.is_object() || !launch_rules_allow(item, os_name)) continue;
    const ordered_json* value = internal::member(item, "value");
    if (!value) continue;
    if (value->is_string()) out.push_back(value->get<std::string>());
    if (value->is_array()) {
      for (const ordered_json& v : *value) {
        if (v.is_string()) out.push_back(v.get<std::string>());
      }
    }
  }
  return out;
}

std::set<std::string> libraries_not_for_host(const ordered_json& doc, std::string_view os_name) {
  std::set<std::string> out;
  const ordered_json* libraries = internal::member(doc, "libraries");
  if (!libraries || !libraries->is_array()) return out;
  for (const ordered_json& entry : *libraries) {
    auto name = internal::text_member(entry, "name");
    // Entries without a text "name" are never listed, whatever their rules say.
    if (name && !launch_rules_allow(entry, os_name)) out.insert(*name);
  }
  return out;
}

}  // namespace vornic::launch
