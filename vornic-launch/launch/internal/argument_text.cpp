#include "vornic-launch/launch/internal/argument_text.h"

namespace vornic::launch::internal {

namespace {

std::string bracketed(const std::vector<std::string>& items, bool escape) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (escape && (c == '"' || c == '\\')) out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

std::string quoted_list(const std::vector<std::string>& items) { return bracketed(items, false); }

std::string escaped_quoted_list(const std::vector<std::string>& items) { return bracketed(items, true); }

}  // namespace vornic::launch::internal
