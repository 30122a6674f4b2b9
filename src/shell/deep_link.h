#pragma once
// Deep links: an address of the launcher's own scheme ("quenvar://open") found on a command line
// reaches the page as the event "deep-link://new-url". The native side never interprets a link;
// the page decides what it means.

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/bridge/app_handle.h"

namespace quenvar {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The deep-link test of a command line (program path first): exactly one argument, which parses
// as an absolute URL whose lower-case scheme is one of `schemes`. Yields the address in its
// normal form (scheme lower-cased); nothing otherwise.
std::optional<std::string> accepted_deep_link(std::span<const std::string> args,
                                              std::span<const std::string> schemes);

// The current links, kept for the life of the process so that the page can ask for a link that
// arrived before it listened.
class DeepLinks {
 public:
  // Replaces the current links by `url` alone and sends the event with ["url"]; a failed send is
  // ignored. The lock is held across both, so readers never see a link whose event is pending.
  void accept(const AppHandle& app, const std::string& url);
  std::vector<std::string> current() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> links_;
};

}  // namespace quenvar
