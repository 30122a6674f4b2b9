#include "vornic-core/json_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
  // The system's error number comes with it, for callers that word the error without the path.
  EXPECT_EQ(written.error().code, ENOENT);
}

// A caller that logs the text's length sees the text before the file is touched, and also when
// the write then fails.
TEST(WritePrettyAtomic, BeforeWriteSeesTheTextFirst) {
  struct Case {
    std::string name;
    std::string file;
    bool writes;
  } cases[] = {
      {"the write succeeds", "doc.json", true},
      {"the write fails", "missing/doc.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    const auto path = dir.path() / c.file;
    std::vector<std::string> seen;
    auto written = write_pretty_atomic(path, nlohmann::ordered_json{{"a", 1}}, platform::kDefaultFileMode,
                                       [&](std::string_view text) {
                                         EXPECT_FALSE(std::filesystem::exists(path));
                                         seen.emplace_back(text);
                                         return true;
                                       });
    EXPECT_EQ(written.has_value(), c.writes);
    EXPECT_EQ(seen, std::vector<std::string>{"{\n  \"a\": 1\n}"});
  }
}


// A caller that must note the bytes elsewhere first (a journal line naming their digest) stops the
// write when that fails: the file stays as it was, or absent.
TEST(WritePrettyAtomic, ARefusalBeforeTheWriteLeavesTheFileAsItWas) {
  struct Case {
    std::string name;
    std::optional<std::string> before;  // the file's bytes before the write; none: no file
  } cases[] = {
      {"an existing file", "{\"old\": true}"},
      {"no file yet", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    const auto path = dir.path() / "doc.json";
    if (c.before) ASSERT_TRUE(platform::write_file_atomic(path, *c.before));
    auto written = write_pretty_atomic(path, nlohmann::ordered_json{{"a", 1}}, platform::kDefaultFileMode,
                                       [](std::string_view) { return false; });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, WriteError::Step::Refused);
    if (c.before) {
      EXPECT_EQ(platform::read_file(path).value_or(""), *c.before);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.before ? 1 : 0)
        << "no temporary file is left";
  }
}
}  // namespace
}  // namespace vornic::core::json
