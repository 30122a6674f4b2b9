/*
 * Tests patch_alias_version_jvm_args, which edits a version document's "jvm" list in place and
 * writes it back. The client-JAR property must end up in the kOwnJar placeholder form: a
 * version-named form is rewritten and a missing one is added first. The ignore list loses empty
 * items, placeholder items and the version's own JAR name. A document that needs no change keeps
 * its bytes and its modification time. alias_document_failure turns read errors into messages with
 * one prefix for reading and another for parsing.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-loaders/launch_files.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The placeholder form of the client-JAR property every patched list should hold.
constexpr const char* kOwnJar = "-Dminecraft.client.jar=${library_directory}/../${version_name}.jar";

TEST(PatchAliasVersionJvmArgs, JvmListsAfterThePatch) {
  struct Case {
    const char* name;
    std::string jvm;       // the document's "jvm" list
    std::string expected;  // the list afterwards
  } cases[] = {
      {"ignore list loses empty, placeholder and own-name entries",
       R"(["-DignoreList=a,,b,${version_name}.jar,1.20.1.jar"])",
       std::string(R"([")") + kOwnJar + R"(","-DignoreList=a,b"])"},
      {"client JAR named after the version becomes the placeholder form",
       R"(["-Dx=1","-Dminecraft.client.jar=${library_directory}/../1.20.1.jar"])",
       std::string(R"(["-Dx=1",")") + kOwnJar + R"("])"},
      {"missing client JAR property goes first", R"(["-Dx=1"])", std::string(R"([")") + kOwnJar + R"(","-Dx=1"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir tmp;
    const fs::path doc = tmp / "v.json";
    fakes::write_file(doc, R"({"id":"v","arguments":{"jvm":)" + c.jvm + "}}");
    auto read = loaders::read_json_file(doc);
    ASSERT_TRUE(read);
    ASSERT_TRUE(loaders::patch_alias_version_jvm_args(doc, *read, "1.20.1"));
    EXPECT_EQ(ordered_json::parse(fakes::read_file(doc))["arguments"]["jvm"], ordered_json::parse(c.expected));
  }
}

TEST(PatchAliasVersionJvmArgs, DocumentsThatNeedNothingAreNotRewritten) {
  struct Case {
    const char* name;
    std::string doc;
  } cases[] = {
      {"placeholder form already there, no ignore list",
       std::string(R"({"arguments":{"jvm":[")") + kOwnJar + R"("]}})"},
      {"no jvm list", R"({"arguments":{"game":[]}})"},
      {"legacy document", R"({"minecraftArguments":"--username x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir tmp;
    const fs::path doc = tmp / "v.json";
    fakes::write_file(doc, c.doc);
    const auto before = fs::last_write_time(doc);
    // The time is set back an hour, so any rewrite, even with the same bytes, would move it.
    fs::last_write_time(doc, before - std::chrono::hours(1));
    auto read = loaders::read_json_file(doc);
    ASSERT_TRUE(read);
    ASSERT_TRUE(loaders::patch_alias_version_jvm_args(doc, *read, "1.20.1"));
    EXPECT_EQ(fakes::read_file(doc), c.doc);
    EXPECT_EQ(fs::last_write_time(doc), before - std::chrono::hours(1));
  }
}

TEST(PatchAliasVersionJvmArgs, UnreadableDocumentsNameTheirStep) {
  fakes::ScopedTempDir tmp;
  auto missing = loaders::read_json_file(tmp / "none.json");
  ASSERT_FALSE(missing);
  // A missing file and a malformed file give different prefixes, naming the read step or the parse
  // step.
  EXPECT_TRUE(loaders::alias_document_failure(missing.error()).message.starts_with("读取 ASCII 版本元数据别名失败: "));
  fakes::write_file(tmp / "bad.json", "{");
  auto bad = loaders::read_json_file(tmp / "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(loaders::alias_document_failure(bad.error()).message.starts_with("解析 ASCII 版本元数据别名失败: "));
}

}  // namespace
}  // namespace vornic::launch
