#include "vornic-packs/update_record.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using Before = std::map<std::string, std::optional<std::string>>;

// What a record a killed update left says, line by line: the first line of a path holds what
// stood there before any update touched it; a line cut short by the kill, a line that is no
// record and a path leaving the instance say nothing; the next update appends after the cut line.
TEST(UpdateRecord, ReadsTheFirstWholeLineOfEachPathAndAppendsAfterACutLine) {
  const std::string a = fakes::sha256_hex("a");
  const std::string b = fakes::sha256_hex("b");
  struct Case {
    const char* name;
    std::string text;
    Before want;
  } cases[] = {
      {"no record", "", {}},
      {"two paths", R"({"path":"mods/a.jar","sha256":")" + a + "\"}\n{\"path\":\"mods/b.jar\",\"sha256\":null}\n",
       {{"mods/a.jar", a}, {"mods/b.jar", std::nullopt}}},
      {"the first line of a path wins",
       R"({"path":"mods/a.jar","sha256":null})" "\n" R"({"path":"mods/a.jar","sha256":")" + b + "\"}\n",
       {{"mods/a.jar", std::nullopt}}},
      {"a line cut short", R"({"path":"mods/a.jar","sha256":")" + a + "\"}\n{\"path\":\"mods/b.j",
       {{"mods/a.jar", a}}},
      {"lines that are no record", "[1]\n{\"path\":\"x\"}\n{\"path\":1,\"sha256\":null}\n{\"path\":\"y\",\"sha256\":2}\n", {}},
      {"paths leaving the instance", R"({"path":"../out.jar","sha256":null})" "\n" R"({"path":"/abs.jar","sha256":null})" "\n",
       {}},
      {"backslashes", R"({"path":"mods\\c.jar","sha256":null})" "\n", {{"mods/c.jar", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir tmp;
    if (!c.text.empty()) fakes::write_file(tmp / std::string(kUpdateRecordName), c.text);
    UpdateRecord record(tmp.path());
    EXPECT_EQ(record.before(), c.want);

    // The next update notes a file of its own; a path recorded already keeps its first line.
    fakes::write_file(tmp / "new.cfg", "b");
    record.note("new.cfg");
    record.note("mods/a.jar");
    ASSERT_TRUE(record.commit());
    Before appended = c.want;
    appended.emplace("new.cfg", b);
    appended.emplace("mods/a.jar", std::nullopt);
    EXPECT_EQ(UpdateRecord(tmp.path()).before(), appended);

    record.drop();
    EXPECT_FALSE(fs::exists(tmp / std::string(kUpdateRecordName)));
  }
}

}  // namespace
}  // namespace vornic::packs
