#include "tests/fakes/test_http_client.h"

namespace vornic::fakes {

const core::HttpClient& test_http_client() {
  static const core::HttpClient client(core::shared_http_client_settings());
  return client;
}

}  // namespace vornic::fakes
