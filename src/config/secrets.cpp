#include "src/config/secrets.h"

#include <string>

namespace quenvar {

namespace {

bool is_placeholder(const std::optional<std::string>& v) {
  return !v || v->empty() || *v == kRedactedSecret;
}

const Account* find_account(const AppConfig& config, const std::string& id) {
  for (const Account& a : config.accounts) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

}  // namespace

AppConfig redact_secrets(AppConfig config) {
  for (Account& a : config.accounts) {
    if (a.access_token && !a.access_token->empty()) a.access_token = std::string(kRedactedSecret);
  }
  if (!config.launcher.curseforge_api_key.empty()) {
    config.launcher.curseforge_api_key = std::string(kRedactedSecret);
  }
  return config;
}

void keep_stored_secrets(AppConfig& incoming, const std::optional<AppConfig>& stored) {
  for (Account& a : incoming.accounts) {
    if (!is_placeholder(a.access_token)) continue;
    const Account* old = stored ? find_account(*stored, a.id) : nullptr;
    if (old && !is_placeholder(old->access_token)) {
      a.access_token = old->access_token;
    } else if (a.access_token && *a.access_token == kRedactedSecret) {
      a.access_token.reset();
    }
  }
  std::string& key = incoming.launcher.curseforge_api_key;
  if (key.empty() || key == kRedactedSecret) {
    key = stored && stored->launcher.curseforge_api_key != kRedactedSecret
              ? stored->launcher.curseforge_api_key
              : std::string();
  }
}

}  // namespace quenvar
