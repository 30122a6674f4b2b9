#pragma once
// The Java selection of a real launch, made from the launcher's services.

#include <optional>
#include <string>

#include "platform/log_sink.h"
#include "src/bridge/services.h"
#include "src/bridge/text_result.h"
#include "vornic-java/java_selection.h"

namespace quenvar {

// The per-user cache and data folders, the configured Java as the launch loaded it, this machine's
// places with $JAVA_HOME and $PATH from the environment switches, Temurin through
// the launch downloads' client, "[LAUNCH]" lines to `log`. Errors: the per-user folders' texts.
TextResult<vornic::java::JavaSelection> launch_java_selection(const Services& services,
                                                              std::optional<std::string> configured_java,
                                                              vornic::platform::LogSink log);

}  // namespace quenvar
