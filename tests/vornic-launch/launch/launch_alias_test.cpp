/*
 * Tests the ASCII launch alias. launch_alias_name forms a slug, a dash and an 8-character hash
 * from the instance folder name and the document id. prepare_launch_alias decides whether a
 * document can launch in place or needs an alias root under launch-roots; an alias root links the
 * instance's folders, copies the JAR and the patched JSON under the alias name, and logs the
 * choice. create_dir_link does the linking and replaces links and files but refuses real
 * directories, and the launch-roots helpers place that folder under home.
 */
#include "vornic-launch/launch/launch_alias.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;
using namespace vornic::fakes;

// The sink captures this, so a Lines object must outlive every call that holds its sink; each log
// line is appended in order.
struct Lines {
  std::vector<std::string> lines;
  platform::LogSink sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

// Pins exact names for two inputs; empty inputs give the "instance" slug plus a hash.
TEST(LaunchAliasName, FollowsSlugAndHashRules) {
  struct Case {
    const char* name;
    std::string instance;
    std::string id;
    std::string expected;
  } cases[] = {
      {"Chinese folder, ASCII id", "整合包A", "1.20.1-forge-47.2.0", "1.20.1-forge-47.2.0-700de29d"},
      {"empty inputs give the instance prefix", "", "", "instance-95dcba8e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launch_alias_name(c.instance, c.id), c.expected);
  }
}

// The last 9 characters are a dash and the hash, so the slug is everything before them. The cases
// trace the slug rules: outer blanks are trimmed, each inner blank or non-ASCII character becomes
// one dash, an all-Chinese name gives "instance", and a blank id falls back to the folder name.
TEST(LaunchAliasName, SlugShapes) {
  struct Case {
    const char* name;
    std::string instance;
    std::string id;
    std::string slug;  // the part before the hash
  } cases[] = {
      {"blanks around are trimmed, inner ones become dashes", "x", "  My Pack  ", "My-Pack"},
      {"inner runs of dashes stay", "x", "My  Pack", "My--Pack"},
      {"only Chinese characters", "整合包", "整合包", "instance"},
      {"blank id falls back to the folder name", "Pack_1.2", "   ", "Pack_1.2"},
      {"one dash per non-ASCII character", "x", "a整b", "a-b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = launch_alias_name(c.instance, c.id);
    // Guards the substr below: a name of 9 characters or fewer would leave no slug and make the
    // arithmetic meaningless.
    ASSERT_GT(name.size(), 9u);
    EXPECT_EQ(name.substr(0, name.size() - 9), c.slug);
    EXPECT_EQ(name[name.size() - 9], '-');
    EXPECT_EQ(name, launch_alias_name(c.instance, c.id)) << "same inputs, same name";
  }
}

TEST(LaunchAliasName, HashSeparatesFolderFromId) {
  // Without the separator byte ("ab","c") and ("a","bc") would hash alike.
  EXPECT_NE(launch_alias_name("ab", "c"), launch_alias_name("a", "bc"));
}

// Fixture whose roots() follows the home-based launch-roots layout that the LaunchRootsDir test
// pins; tmp_ and log_ are fresh for each test.
class LaunchAliasTest : public ::testing::Test {
 protected:
  fs::path roots() const { return tmp_ / "home" / ".quenvar" / "launch-roots"; }
  fs::path write_doc(const fs::path& path, const std::string& id) {
    // A modern document with a jvm argument list, so an alias copy has a list to patch.
    write_file(path, R"({"id":")" + id + R"(","mainClass":"a.B","arguments":{"game":[],"jvm":["-Dx=1"]}})");
    return path;
  }
  ScopedTempDir tmp_;
  Lines log_;
};

// A document directly in an ASCII-named root launches in place under its own id, and no roots
// folder is created.
TEST_F(LaunchAliasTest, DocumentDirectlyInAsciiRootNeedsNoAlias) {
  const fs::path root = tmp_ / "inst";
  const fs::path doc = write_doc(root / "1.20.1.json", "1.20.1");
  auto result = prepare_launch_alias(root, doc, "inst", roots(), log_.sink());
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->game_dir, root);
  EXPECT_EQ(result->version_name, "1.20.1");
  EXPECT_FALSE(fs::exists(roots()));
}

TEST_F(LaunchAliasTest, DocumentUnderVersionsGetsLinkedAliasRoot) {
  const fs::path root = tmp_ / "inst";
  const fs::path doc = write_doc(root / "versions" / "1.20.1" / "1.20.1.json", "1.20.1");
  write_file(root / "versions" / "1.20.1" / "1.20.1.jar", "jar");
  write_file(root / "mods" / "a.jar", "mod");
  auto result = prepare_launch_alias(root, doc, "inst", roots(), log_.sink());
  ASSERT_TRUE(result) << result.error().text();
  const std::string alias = launch_alias_name("inst", "1.20.1");
  EXPECT_EQ(result->version_name, alias);
  EXPECT_EQ(result->game_dir, roots() / alias);
  // runtime, libraries, assets, natives and versions are linked whether or not they exist, while
  // mods is linked here only because it exists in the instance.
  for (const char* name : {"runtime", "libraries", "assets", "natives", "versions", "mods"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(result->game_dir / name));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(result->game_dir / "saves"))) << "only existing folders are linked";
  EXPECT_TRUE(fs::is_directory(root / "natives")) << "always-linked folders are made in the real root";
  // runtime points at the instance root itself, not at a sub-folder of it.
  EXPECT_EQ(fs::read_symlink(result->game_dir / "runtime"), fs::absolute(root));
  EXPECT_EQ(read_file(result->game_dir / (alias + ".jar")), "jar");
  const std::string copy = read_file(result->game_dir / (alias + ".json"));
  // The copy's jvm list gains a client JAR property built from placeholders, so the JAR is found
  // under the alias name beside the copy.
  EXPECT_NE(copy.find("-Dminecraft.client.jar=${library_directory}/../${version_name}.jar"), std::string::npos);
  ASSERT_FALSE(log_.lines.empty());
  EXPECT_EQ(log_.lines.back(), "[LAUNCH] 使用 ASCII 启动别名: game_dir=" + result->game_dir.string() +
                                   " version_name=" + alias);
}

// A non-ASCII path needs an alias even with the document at the root. Copies take the source's
// write time, so a later run can judge a copy stale by size and time without reading contents.
TEST_F(LaunchAliasTest, SecondRunKeepsLinksAndRefreshesStaleCopies) {
  const fs::path root = tmp_ / "游戏" / "整合包A";
  const fs::path doc = write_doc(root / "1.20.1.json", "1.20.1");
  write_file(root / "1.20.1.jar", "old");
  auto first = prepare_launch_alias(root, doc, "整合包A", roots(), log_.sink());
  ASSERT_TRUE(first) << first.error().text();
  const fs::path jar = first->game_dir / (first->version_name + ".jar");
  EXPECT_EQ(fs::last_write_time(jar), fs::last_write_time(root / "1.20.1.jar")) << "copies keep the source's time";

  // Same size, new content: only the time tells the copy is stale.
  write_file(root / "1.20.1.jar", "new");
  // Setting the source 5 seconds past the copy makes a same-size copy stale, so the second run
  // copies it again.
  fs::last_write_time(root / "1.20.1.jar", fs::last_write_time(jar) + std::chrono::seconds(5));
  auto second = prepare_launch_alias(root, doc, "整合包A", roots(), log_.sink());
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->game_dir, first->game_dir);
  EXPECT_EQ(read_file(jar), "new");
  EXPECT_TRUE(fs::is_symlink(second->game_dir / "libraries"));
}

// The alias copy as the patch leaves it, to the byte, and the text of a kept copy that is not
// JSON (same size and time as its source, so it is not copied again).
TEST_F(LaunchAliasTest, AliasCopyBytesAndFailures) {
  const std::string alias = launch_alias_name("inst", "1.20.1");
  const std::string own_jar = "-Dminecraft.client.jar=${library_directory}/../${version_name}.jar";
  // The first case shows the placeholder inserted first, both the document's and the alias's JAR
  // names dropped from the ignore list, and an argument naming the alias JAR replaced by the
  // placeholder. Documents already holding the placeholder, or using legacy minecraftArguments,
  // stay byte for byte as copied. The broken kept copy is as long as its source.
  struct Case {
    const char* name;
    std::string doc;        // the instance's document
    std::string kept_copy;  // an earlier copy beside the alias, "" for none
    std::string expected;   // the copy afterwards, or the error text
    bool fails = false;
  } cases[] = {
      // The placeholder goes first for the document's own name, and the alias-named element
      // becomes it too: both stay.
      {"both names leave the ignore list, the named client JAR becomes the placeholder",
       R"({"id":"1.20.1","arguments":{"jvm":["-DignoreList=a.jar,1.20.1.jar,)" + alias +
           R"(.jar","-Dminecraft.client.jar=${library_directory}/../)" + alias + R"(.jar"]}})",
       "",
       "{\n"
       "  \"id\": \"1.20.1\",\n"
       "  \"arguments\": {\n"
       "    \"jvm\": [\n"
       "      \"" + own_jar + "\",\n"
       "      \"-DignoreList=a.jar\",\n"
       "      \"" + own_jar + "\"\n"
       "    ]\n"
       "  }\n"
       "}"},
      {"a document needing nothing stays as copied",
       R"({"id":"1.20.1","arguments":{"jvm":[")" + own_jar + R"("]}})", "",
       R"({"id":"1.20.1","arguments":{"jvm":[")" + own_jar + R"("]}})"},
      {"a legacy document stays as copied", R"({"id":"1.20.1","minecraftArguments":"--x"})", "",
       R"({"id":"1.20.1","minecraftArguments":"--x"})"},
      {"a kept copy that is not JSON", R"({"id":"1.20.1","minecraftArguments":"--x"})",
       R"({"id":"1.20.1","minecraftArguments":"--x",)", "解析 ASCII 版本元数据别名失败: EOF while parsing a value at line 1 column 42", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir tmp;
    const fs::path root = tmp / "inst";
    const fs::path doc = root / "versions" / "1.20.1" / "1.20.1.json";
    const fs::path roots = tmp / "launch-roots";
    const fs::path copy = roots / alias / (alias + ".json");
    write_file(doc, c.doc);
    if (!c.kept_copy.empty()) {
      write_file(copy, c.kept_copy);
      // Matching the source's time, and in the failing case its size, stops the copy being
      // refreshed, so the kept bytes are what gets parsed.
      fs::last_write_time(copy, fs::last_write_time(doc));
    }
    auto result = prepare_launch_alias(root, doc, "inst", roots, log_.sink());
    if (c.fails) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), c.expected);
      continue;
    }
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(read_file(copy), c.expected);
  }
}

// With no JAR beside the document, the first log line reports it and preparation still succeeds,
// leaving the JAR to a later install step.
TEST_F(LaunchAliasTest, MissingJarIsReportedAndLaunchGoesOn) {
  const fs::path root = tmp_ / "inst";
  const fs::path doc = write_doc(root / "versions" / "v" / "v.json", "v");
  auto result = prepare_launch_alias(root, doc, "inst", roots(), log_.sink());
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_GE(log_.lines.size(), 2u);
  EXPECT_TRUE(log_.lines[0].starts_with("[LAUNCH] ASCII 版本 JAR 源暂不存在，等待后续安装阶段生成: "));
}

// A real directory with files where the mods link must go makes preparation fail with
// LinkOverRealDirectory. The error text names that path, and every file and sub-folder in it is
// left in place.
TEST_F(LaunchAliasTest, LinkOverPopulatedRealDirectoryKeepsEveryFile) {
  const fs::path root = tmp_ / "inst";
  const fs::path doc = write_doc(root / "versions" / "v" / "v.json", "v");
  const fs::path alias_root = roots() / launch_alias_name("inst", "v");
  // A real folder where the "mods" link must go, with the user's files in it.
  write_file(root / "mods" / "real.jar", "r");
  write_file(alias_root / "mods" / "keep.jar", "k");
  write_file(alias_root / "mods" / "sub" / "keep2.txt", "k2");
  auto result = prepare_launch_alias(root, doc, "inst", roots(), log_.sink());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, LaunchErrorKind::LinkOverRealDirectory);
  EXPECT_NE(result.error().text().find((alias_root / "mods").string()), std::string::npos);
  EXPECT_EQ(fakes::list_files(alias_root / "mods"), (std::vector<std::string>{"keep.jar", "sub/keep2.txt"}));
}

// create_dir_link replaces a link pointing elsewhere, a dangling link and a plain file, but
// refuses a real directory with LinkOverRealDirectory and leaves its contents.
TEST(CreateDirLink, ReplacesLinksAndFilesButNeverRealDirectories) {
  ScopedTempDir tmp;
  const fs::path a = tmp / "a", b = tmp / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  const fs::path link = tmp / "link";

  ASSERT_TRUE(create_dir_link(link, a));
  EXPECT_TRUE(fs::equivalent(link, a));
  ASSERT_TRUE(create_dir_link(link, b)) << "a link elsewhere is replaced";
  EXPECT_TRUE(fs::equivalent(link, b));
  // Removing b leaves the link dangling, the second case it must replace.
  fs::remove(b);
  ASSERT_TRUE(create_dir_link(link, a)) << "a dangling link is replaced";
  EXPECT_TRUE(fs::equivalent(link, a));

  fs::remove(link);
  write_file(link, "stray file");
  ASSERT_TRUE(create_dir_link(link, a));
  EXPECT_TRUE(fs::is_symlink(link));

  const fs::path real = tmp / "real";
  write_file(real / "x", "x");
  auto refused = create_dir_link(real, a);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, LaunchErrorKind::LinkOverRealDirectory);
  EXPECT_EQ(read_file(real / "x"), "x");
}

// launch_roots_dir_under appends .quenvar/launch-roots to the given home, and
// is_inside_launch_roots holds for a path below that folder but not for one beside it.
TEST(LaunchRootsDir, LivesInTheQuenvarFolderOfHome) {
  EXPECT_EQ(launch_roots_dir_under("/home/u"), fs::path("/home/u/.quenvar/launch-roots"));
  EXPECT_TRUE(is_inside_launch_roots("/home/u/.quenvar/launch-roots/x-1", "/home/u/.quenvar/launch-roots"));
  EXPECT_FALSE(is_inside_launch_roots("/home/u/inst", "/home/u/.quenvar/launch-roots"));
}

}  // namespace
}  // namespace vornic::launch
