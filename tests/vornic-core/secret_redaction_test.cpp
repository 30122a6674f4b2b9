/*
 * Checks redact_secrets, which replaces each occurrence of any listed secret with eight asterisks.
 * It also matches the secret in other letter cases, in JSON-escaped form and in percent-encoded
 * form with either case of hex digits. Near misses, cut-off secrets and stray escapes are left as
 * they are.
 */
#include "vornic-core/secret_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornic::core {
namespace {

TEST(RedactSecrets, HidesEveryWrittenFormLongestFirst) {
  const std::string client_id = "00000000-aaaa-bbbb";
  // The token contains the client id, so it must be matched before the shorter id; otherwise the
  // id alone would be hidden and the rest of the token left in the text, which the "leaves no
  // rest" case checks.
  const std::string token = "tok/" + client_id + "+rest.value";
  const std::string key = "$2a$10$Key/With.Slash";
  // "short" has five bytes, under the eight-byte minimum the table expects, so it is never hidden.
  const std::vector<std::string> secrets = {client_id, token, key, "short"};
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"as given", "id " + client_id + " unknown", "id ******** unknown"},
      {"another letter case", "id 00000000-AAAA-BbBb unknown", "id ******** unknown"},
      {"JSON-escaped slash", R"({"key":"$2a$10$Key\/With.Slash"})", R"({"key":"********"})"},
      {"JSON unicode escape", R"("$2a$10$Key\u002fWith.Slash")", R"("********")"},
      {"percent-encoded, upper-case digits", "key=%242a%2410%24Key%2FWith.Slash&x", "key=********&x"},
      {"percent-encoded, lower-case digits", "key=%242a%2410%24key%2fwith.slash", "key=********"},
      {"a token holding the client id leaves no rest", "bad " + token + ".", "bad ********."},
      {"a token percent-encoded", "t=tok%2F00000000-aaaa-bbbb%2Brest.value", "t=********"},
      {"two in a row", client_id + client_id, "****************"},
      {"a secret shorter than eight bytes is left", "short answer", "short answer"},
      {"a near miss is left", "00000000-aaaa-bbbX", "00000000-aaaa-bbbX"},
      {"a secret cut off at the end is left", "id 00000000-aaaa-bb", "id 00000000-aaaa-bb"},
      {"a stray escape is left", "100% \\ done", "100% \\ done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redact_secrets(c.text, secrets), c.expected);
  }
  EXPECT_EQ(redact_secrets("nothing to hide", {}), "nothing to hide");
}

}  // namespace
}  // namespace vornic::core
