#pragma once
// The rule check the launch applies to raw version-document entries (libraries of a Forge
// document, argument objects): an applying rule decides by its action; rules with "features"
// are skipped, and only the OS name is looked at (architecture and version conditions are not).

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornic::launch {

// Whether the "rules" of `entry` allow it on the OS named `os_name` ("linux"). No "rules" list:
// allowed; an empty list: not allowed.
bool launch_rules_allow(const nlohmann::ordered_json& entry, std::string_view os_name);

// The texts of "arguments" / `key` ("game" or "jvm") of a raw document, objects taken when
// their rules allow them on `os_name` (their "value" text, or the texts of their "value" list).
std::vector<std::string> version_json_arguments(const nlohmann::ordered_json& doc, std::string_view key,
                                                std::string_view os_name);

// Names of the "libraries" entries of a raw document whose rules refuse them on `os_name`. The
// version model keeps every library of a document; the class path leaves these out.
std::set<std::string> libraries_not_for_host(const nlohmann::ordered_json& doc, std::string_view os_name);

}  // namespace vornic::launch
