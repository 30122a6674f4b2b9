// Feeds arbitrary bytes to the URL parser, alone and against a base. Besides crashes, it
// checks that a URL's serialisation is stable: parsing href again must give the same href,
// since requests, redirects and stored records all pass URLs around as their href.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vornic-core/url.h"

namespace {

void check_stable(const vornic::core::Result<vornic::core::Url>& url) {
  if (!url) return;
  auto again = vornic::core::parse_url(url->href());
  if (!again || again->href() != url->href()) {
    std::fprintf(stderr, "href not stable: \"%s\" -> \"%s\"\n", url->href().c_str(),
                 again ? again->href().c_str() : again.error().message.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_stable(vornic::core::parse_url(input));
  // The same bytes as a redirect's Location, resolved against an address with every part.
  static const auto base = vornic::core::parse_url("http://u:p@example.com:8080/a/b?q#f").value();
  check_stable(vornic::core::parse_url(input, &base));
  return 0;
}
