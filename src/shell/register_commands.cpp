/*
 * Registers one command, open_external_url. It takes a string argument "url" and passes it to the
 * services' open_web_page function. It answers null on success, or that function's error text.
 */
#include "src/shell/register_commands.h"

#include <string>

namespace quenvar::shell {

Registration register_commands(CommandTable& table, const Services& services) {
  return register_rows(
      table, {{"open_external_url",
               with_args<std::string>({"url"}, [open = services.open_web_page](const AppHandle&, std::string url)
                                                   -> CommandResult {
                 // The service function is held by value in the lambda, so the command does not
                 // depend on services staying alive after registration.
                 if (auto opened = open(url); !opened) return tl::unexpected(opened.error());
                 return nullptr;
               })}});
}

}  // namespace quenvar::shell
