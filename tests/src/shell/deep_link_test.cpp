/*
 * Tests the command-line deep link filter and the DeepLinks store. accepted_deep_link returns a
 * link only when exactly one argument follows the program name and it uses a listed scheme as a
 * whole scheme, with the scheme lower-cased. DeepLinks keeps just the latest accepted link and
 * sends each one to listeners of kDeepLinkEvent.
 */
#include "src/shell/deep_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenvar {
namespace {

TEST(DeepLink, OnlyALoneLinkOfTheLaunchersSchemePasses) {
  const std::vector<std::string> schemes = {"quenvar"};
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"no argument", {"quenvar"}, std::nullopt},
      {"open link", {"quenvar", "quenvar://open"}, "quenvar://open"},
      {"scheme in capitals comes out lower-case", {"quenvar", "QUENVAR://open"}, "quenvar://open"},
      {"install link", {"quenvar", "quenvar://install?modpackId=example"},
       "quenvar://install?modpackId=example"},
      {"link followed by another argument", {"quenvar", "quenvar://open", "x"}, std::nullopt},
      {"two links", {"quenvar", "quenvar://open", "quenvar://open"}, std::nullopt},
      {"apply-update switch", {"quenvar", "--quenvar-apply-update"}, std::nullopt},
      {"file path", {"quenvar", "/home/a/pack.zip"}, std::nullopt},
      {"web address", {"quenvar", "https://example.invalid/"}, std::nullopt},
      {"scheme that only starts alike", {"quenvar", "quenvarx://open"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(accepted_deep_link(c.args, schemes), c.link);
  }
}

TEST(DeepLink, AcceptedLinkReplacesTheCurrentLinksAndIsSent) {
  AppHandle app;
  std::vector<std::string> events;
  // Records each event payload as dumped JSON; each accept sends a one-element array holding the
  // link.
  app.listen(std::string(kDeepLinkEvent), [&](std::string_view, const nlohmann::ordered_json& p) {
    events.push_back(p.dump());
  });
  DeepLinks links;
  EXPECT_TRUE(links.current().empty());
  links.accept(app, "quenvar://open");
  links.accept(app, "quenvar://install?modpackId=7");
  // The second accept replaces the first rather than adding to it, though both were sent as
  // events, in order.
  EXPECT_EQ(links.current(), std::vector<std::string>{"quenvar://install?modpackId=7"});
  EXPECT_EQ(events, (std::vector<std::string>{R"(["quenvar://open"])", R"(["quenvar://install?modpackId=7"])"}));
}

}  // namespace
}  // namespace quenvar
