#include "vornic-packs/dlc/dlc_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;

// The state file's bytes (two-space indentation, keys in the record's order, raw UTF-8, no final
// line break) and the text of a write that fails.
TEST(DlcStateWrite, KeepsItsBytesAndFailureText) {
  struct Case {
    std::string name;
    bool occupied;  // a directory stands where "state.json" belongs
    std::string bytes;
    std::string error;  // "{dir}" stands for the state's folder
  } cases[] = {
      {"written", false,
       "{\n  \"format_version\": 1,\n  \"dlc_id\": \"extra\",\n  \"name\": \"扩展\",\n  \"version\": \"1.0\",\n"
       "  \"enabled\": false,\n  \"installed_at\": 5,\n  \"archive_path\": null,\n  \"files\": [\n    {\n"
       "      \"path\": \"mods/a.jar\",\n      \"sha256\": \"ab\"\n    }\n  ]\n}",
       ""},
      {"the rename fails", true, "", "写入 DLC 状态失败: cannot replace {dir}/state.json: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    const fs::path folder = dlc_state_dir(dir.path(), "extra");
    if (c.occupied) fs::create_directories(folder / "state.json" / "x");
    auto written = write_dlc_state(dir.path(), {1, "extra", "扩展", "1.0", false, 5, std::nullopt, {{"mods/a.jar", "ab"}}});
    if (c.error.empty()) {
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_EQ(fakes::read_file(folder / "state.json"), c.bytes);
      continue;
    }
    ASSERT_FALSE(written);
    std::string expected = c.error;
    expected.replace(expected.find("{dir}"), 5, folder.string());
    EXPECT_EQ(written.error().kind, ErrorKind::Io);
    EXPECT_EQ(written.error().message, expected);
  }
}

// Each step of a failed write has its own text. No state makes the serialiser fail (bad UTF-8 is
// replaced), so the failed step is handed in as the writer reports it.
TEST(DlcStateWrite, EachFailedStepHasItsOwnText) {
  using Step = core::json::WriteError::Step;
  struct Case {
    std::string name;
    Step step;
    ErrorKind kind;
    std::string text;
  } cases[] = {
      {"serialising", Step::Serialize, ErrorKind::Format, "序列化 DLC 状态失败: the reason"},
      {"replacing the file", Step::Write, ErrorKind::Io, "写入 DLC 状态失败: the reason"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Error e = dlc_state_write_error({c.step, "the reason", 0});
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.message, c.text);
  }
}

}  // namespace
}  // namespace vornic::packs
