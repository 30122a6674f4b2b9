#include <string>

#include "src/lib/command_rows.h"
#include "src/lib/web_page.h"

namespace quenvar {

void register_shell_commands(CommandTable& table) {
  table.set("open_external_url",
            with_args<std::string>({"url"}, [](const AppHandle&, std::string url) -> CommandResult {
              if (auto opened = open_web_page(url); !opened) return tl::unexpected(opened.error());
              return nullptr;
            }));
}

}  // namespace quenvar
