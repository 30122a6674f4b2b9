#include "vornic-core/json_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/filesystem.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core::json {
namespace {

// The bytes the install manifest, the failure record and the rewritten version documents had when
// each caller printed and wrote them itself: two-space indentation, the keys in their order, raw
// UTF-8, a malformed byte replaced, no line break at the end.
TEST(WritePrettyAtomic, WritesTheOldBytesWithTheMode) {
  struct Case {
    std::string name;
    nlohmann::ordered_json document;
    std::string bytes;
    mode_t mode;
  } cases[] = {
      {"empty object", nlohmann::ordered_json::object(), "{}", 0644},
      {"keys kept in their order, raw UTF-8",
       nlohmann::ordered_json{{"version", "1.0"}, {"名称", "整合包"}, {"files", {1, 2}}},
       "{\n  \"version\": \"1.0\",\n  \"名称\": \"整合包\",\n  \"files\": [\n    1,\n    2\n  ]\n}", 0644},
      {"malformed UTF-8 replaced", nlohmann::ordered_json{{"id", "a\xFF"}}, "{\n  \"id\": \"a\xEF\xBF\xBD\"\n}", 0644},
      {"a private mode", nlohmann::ordered_json{{"token", "x"}}, "{\n  \"token\": \"x\"\n}", 0600},
  };
  fakes::ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "doc.json";
    ASSERT_TRUE(write_pretty_atomic(path, c.document, c.mode));
    auto text = platform::read_file(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.bytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
  }
}

TEST(WritePrettyAtomic, AFailedWriteKeepsTheFileSystemsText) {
  fakes::ScopedTempDir dir;
  const auto path = dir.path() / "missing" / "doc.json";
  auto written = write_pretty_atomic(path, nlohmann::ordered_json::object());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, WriteError::Step::Write);
  // The temporary file's name is random, so the text is checked up to it.
  EXPECT_EQ(written.error().message.rfind("cannot create ", 0), 0u) << written.error().message;
  EXPECT_NE(written.error().message.find((dir.path() / "missing").string()), std::string::npos);
}

}  // namespace
}  // namespace vornic::core::json
