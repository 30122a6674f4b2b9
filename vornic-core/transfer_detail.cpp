#include "vornic-core/transfer_detail.h"

#include <fmt/format.h>

namespace vornic::core {

std::string transfer_failure_detail(const Error& e, std::string_view url) {
  for (std::string prefix : {fmt::format("request to {} failed: ", url),
                             fmt::format("reading the response from {} failed: ", url)}) {
    if (e.message.starts_with(prefix)) return e.message.substr(prefix.size());
  }
  return e.message;
}

}  // namespace vornic::core
