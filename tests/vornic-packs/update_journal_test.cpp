#include "vornic-packs/update_journal.h"

#include <gtest/gtest.h>

#include <set>

#include "vornic-core/instance_folder.h"
#include "vornic-packs/install_manifest.h"

#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using Before = std::map<std::string, std::optional<std::string>>;

// What a record a killed update left says, line by line: the first line of a path holds what
// stood there before any update touched it, and whether it notes placements (the previous
// release's lines do not); a placement line the digest last placed; a last line naming the digest
// of the manifest on disk says the manifest took the record over, which then says nothing and is
// gone. A line cut short by the kill, a line that is no record and a path leaving the instance say
// nothing; the next update appends after the cut line.
TEST(UpdateJournal, ReadsTheFirstWholeLineOfEachPathAndAppendsAfterACutLine) {
  const std::string a = fakes::sha256_hex("a");
  const std::string b = fakes::sha256_hex("b");
  const std::string manifest = "{}";
  const std::string handed_over = R"({"manifest":")" + fakes::sha256_hex(manifest) + "\"}\n";
  const std::string noting = R"({"path":"mods/a.jar","sha256":")" + a + R"(","placed":null})" "\n" +
                             R"({"path":"mods/a.jar","placed":")" + b + "\"}\n";
  struct Case {
    const char* name;
    std::string text;
    Before want;
    std::map<std::string, std::string> placed = {};
    std::set<std::string> notes_placement = {};
    bool taken_over = false;  // the record is gone once read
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
      {"a placement", noting, {{"mods/a.jar", a}}, {{"mods/a.jar", b}}, {"mods/a.jar"}},
      {"taken over by the manifest on disk", noting + handed_over, {}, {}, {}, true},
      {"a manifest line, then more lines", noting + handed_over + R"({"path":"x.cfg","sha256":null,"placed":null})" "\n",
       {{"mods/a.jar", a}, {"x.cfg", std::nullopt}}, {{"mods/a.jar", b}}, {"mods/a.jar", "x.cfg"}},
      {"naming another manifest", noting + R"({"manifest":")" + a + "\"}\n", {{"mods/a.jar", a}}, {{"mods/a.jar", b}},
       {"mods/a.jar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir tmp;
    if (!c.text.empty()) fakes::write_file(tmp / std::string(kUpdateJournalName), c.text);
    fakes::write_file(tmp / std::string(core::kInstallManifestName), manifest);
    UpdateJournal record(tmp.path());
    EXPECT_EQ(record.before(), c.want);
    for (const auto& [path, digest] : c.want) {
      EXPECT_EQ(record.placed(path), c.placed.contains(path) ? std::optional(c.placed.at(path)) : std::nullopt) << path;
      EXPECT_EQ(record.notes_placement(path), c.notes_placement.contains(path)) << path;
    }
    EXPECT_EQ(fs::exists(tmp / std::string(kUpdateJournalName)), !c.text.empty() && !c.taken_over);

    // The next update notes a file of its own; a path recorded already keeps its first line.
    fakes::write_file(tmp / "new.cfg", "b");
    record.note("new.cfg", b);
    record.note("mods/a.jar", std::nullopt);
    ASSERT_TRUE(record.commit());
    Before appended = c.want;
    appended.emplace("new.cfg", b);
    appended.emplace("mods/a.jar", std::nullopt);
    EXPECT_EQ(UpdateJournal(tmp.path()).before(), appended);

    record.drop();
    EXPECT_FALSE(fs::exists(tmp / std::string(kUpdateJournalName)));
  }
}

}  // namespace
}  // namespace vornic::packs
