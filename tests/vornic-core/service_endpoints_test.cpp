/*
 * Tests load_service_endpoints, which reads a JSON file of service addresses into a
 * ServiceEndpoints whose default values are the real services. Each case writes its text into a
 * fresh temporary folder, loads it, and compares two chosen fields plus one untouched field with
 * the defaults. A wrong value type or a repeated key is a Json error, and a missing file is an Io
 * error.
 */
#include "vornic-core/service_endpoints.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

TEST(ServiceEndpoints, EveryKeyIsOptionalAndAbsentKeysKeepTheRealServices) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string maven_central;     // expected after reading
    std::string version_manifest;
    std::string_view error;        // non-empty: the read fails with this text
  };
  // A default-constructed ServiceEndpoints supplies the expected value of every key a case's text
  // leaves out.
  const ServiceEndpoints real;
  const Case cases[] = {
      {"empty_record", "{}", real.maven_central, real.version_manifest, ""},
      {"one_key", R"({"maven_central": "http://127.0.0.1:9/maven2"})", "http://127.0.0.1:9/maven2",
       real.version_manifest, ""},
      {"unknown_key_skipped", R"({"future_service": "x", "version_manifest": "http://127.0.0.1:9/m.json"})",
       real.maven_central, "http://127.0.0.1:9/m.json", ""},
      {"wrong_kind", R"({"libraries": 3})", "", "", "invalid type: integer `3`, expected a string at line 1 column 15"},
      {"repeated_key", R"({"libraries": "a", "libraries": "b"})", "", "", "duplicate field `libraries`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    fakes::write_file(dir / "endpoints.json", c.text);
    auto e = load_service_endpoints(dir / "endpoints.json");
    if (c.error.empty()) {
      ASSERT_TRUE(e) << e.error().message;
      EXPECT_EQ(e->maven_central, c.maven_central);
      EXPECT_EQ(e->version_manifest, c.version_manifest);
      // The third field appears in no case's text, so it must keep its default even when other
      // keys are set.
      EXPECT_EQ(e->curseforge_api, real.curseforge_api);
    } else {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().kind, ErrorKind::Json);
      // Only containment is checked, so the parser's message may carry more text around the
      // expected part.
      EXPECT_NE(e.error().message.find(c.error), std::string::npos) << e.error().message;
    }
  }
}

TEST(ServiceEndpoints, AMissingFileIsAnIoError) {
  fakes::ScopedTempDir dir;
  auto e = load_service_endpoints(dir / "none.json");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace vornic::core
