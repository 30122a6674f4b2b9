#pragma once
// The general HTTP client for tests that talk to a loopback fake: the launcher's settings, one
// client per test program, as start-up would make one per launcher.

#include "vornic-core/http_client.h"

namespace vornic::fakes {

const core::HttpClient& test_http_client();

}  // namespace vornic::fakes
