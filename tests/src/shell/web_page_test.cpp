#include "src/shell/web_page.h"

#include <gtest/gtest.h>

namespace quenvar {
namespace {

// Opening a valid address launches a browser, so that road is tested end to end with a fake
// handler (tests/tools); here only the refusals, which never reach the system.
TEST(OpenWebPage, RefusesWhatIsNotAnHttpAddress) {
  struct Case {
    std::string_view name;
    std::string_view address;
    std::string_view error_prefix;
  };
  const Case cases[] = {
      {"empty", "", "验证网页地址无效: "},
      {"relative", "docs/index.html", "验证网页地址无效: "},
      {"bad port", "https://example.invalid:99999/", "验证网页地址无效: "},
      {"mail", "mailto:someone@example.invalid", "只能打开 http/https 网页"},
      {"file", "file:///etc/passwd", "只能打开 http/https 网页"},
      {"script", "javascript:alert(1)", "只能打开 http/https 网页"},
      {"ftp", "ftp://example.invalid/", "只能打开 http/https 网页"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = open_web_page(c.address);
    ASSERT_FALSE(r);
    if (c.error_prefix == "只能打开 http/https 网页") {
      EXPECT_EQ(r.error(), c.error_prefix);
    } else {
      // The parser's own text follows the prefix.
      EXPECT_EQ(r.error().substr(0, c.error_prefix.size()), c.error_prefix);
      EXPECT_GT(r.error().size(), c.error_prefix.size());
    }
  }
}

}  // namespace
}  // namespace quenvar
