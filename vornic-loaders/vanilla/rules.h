#pragma once
// Library rules of version documents, evaluated for the machine we run on.

#include <vector>

#include "platform/host_platform.h"
#include "vornic-loaders/vanilla/version_document.h"

namespace vornic::loaders::vanilla {

// Whether a library's rules allow it on `host`. Starts from "not allowed"; a rule applies when
// it has no "os" or its "os" "name" equals the host's OS name exactly (an "os" without a name
// never applies); the last applying rule wins, "allow" allowing and any other action denying.
// "arch" and "features" are not consulted, so an empty list denies.
bool rules_allow_os(const std::vector<Rule>& rules, const platform::HostPlatform& host);

}  // namespace vornic::loaders::vanilla
