/*
 * Decides whether a command line carries a deep link and keeps the latest accepted link behind a
 * mutex. Accepting it replaces the kept link and sends the page event.
 */
#include "src/shell/deep_link.h"

#include <algorithm>

#include "vornic-core/url.h"

namespace quenvar {

std::optional<std::string> accepted_deep_link(std::span<const std::string> args,
                                              std::span<const std::string> schemes) {
  // Exactly the program path plus one argument; any other count is not a link.
  if (args.size() != 2) return std::nullopt;
  auto url = vornic::core::parse_url(args[1]);
  if (!url) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) {
    return std::nullopt;
  }
  return url->href();
}

void DeepLinks::accept(const AppHandle& app, const std::string& url) {
  std::lock_guard lock(mutex_);
  // Only the newest link is kept; an earlier one is dropped.
  links_ = {url};
  (void)emit_json_event(app, kDeepLinkEvent, nlohmann::ordered_json::array({url}));
}

std::vector<std::string> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  return links_;
}

}  // namespace quenvar
