/*
 * Each rule that applies overwrites the verdict, so the last applying rule decides whether the
 * host may use the library.
 */
#include "vornic-loaders/vanilla/rules.h"

namespace vornic::loaders::vanilla {

bool rules_allow_os(const std::vector<Rule>& rules, const platform::HostPlatform& host) {
  bool allowed = false;
  for (const Rule& rule : rules) {
    if (rule.os) {
      if (!rule.os->name || *rule.os->name != host.os_name) continue;
    }
    allowed = rule.action == "allow";
  }
  return allowed;
}

}  // namespace vornic::loaders::vanilla
