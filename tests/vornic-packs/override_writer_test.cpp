#include "vornic-packs/override_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedTempDir;

// Content that hands over `text` in two chunks, then fails with `error` when one is given.
OverrideContent override_content(std::string text, std::string error = "") {
  return [text, error](const std::function<bool(std::span<const std::byte>)>& write) -> tl::expected<void, std::string> {
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    std::size_t half = bytes.size() / 2;
    if (write(bytes.first(half)) && error.empty()) write(bytes.subspan(half));
    if (!error.empty()) return tl::unexpected(error);
    return {};
  };
}

struct Instance {
  ScopedTempDir dir;
  fs::path root = dir / "inst";
  fs::path outside = dir / "outside.txt";
  Instance() {
    fs::create_directories(root / "config");
    fakes::write_file(outside, "outside");
  }
};

TEST(InstanceOverrideWriter, ReplacesWhatLiesAtTheTargetWithoutWritingThroughIt) {
  struct Case {
    const char* name;
    std::function<void(const Instance&, const fs::path& target)> place;
  } cases[] = {
      {"nothing", [](const Instance&, const fs::path&) {}},
      {"a file", [](const Instance&, const fs::path& t) { fakes::write_file(t, "old content, longer than the new"); }},
      {"a hard link to a file outside", [](const Instance& i, const fs::path& t) { fs::create_hard_link(i.outside, t); }},
      {"a symbolic link to a file outside", [](const Instance& i, const fs::path& t) { fs::create_symlink(i.outside, t); }},
      {"a dangling symbolic link", [](const Instance& i, const fs::path& t) { fs::create_symlink(i.dir / "none", t); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Instance inst;
    fs::path target = inst.root / "config/a.txt";
    c.place(inst, target);
    InstanceOverrideWriter writer(inst.root);
    auto written = writer.write_file("config/a.txt", override_content("new bytes"));
    ASSERT_TRUE(written) << written.error().detail;
    EXPECT_TRUE(*written);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(fs::hard_link_count(target), 1u);
    EXPECT_EQ(fakes::read_file(target), "new bytes");
    EXPECT_EQ(fakes::read_file(inst.outside), "outside");
    EXPECT_FALSE(fs::exists(inst.dir / "none"));
    EXPECT_EQ(fakes::list_files(inst.root), std::vector<std::string>{"config/a.txt"});
  }
}

TEST(InstanceOverrideWriter, FailedWriteLeavesWhatWasThere) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file at the target
  } cases[] = {
      {"no file before", std::nullopt},
      {"a file before", "old content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Instance inst;
    fs::path target = inst.root / "config/a.txt";
    if (c.before) fakes::write_file(target, *c.before);
    InstanceOverrideWriter writer(inst.root);
    auto written = writer.write_file("config/a.txt", override_content("new bytes", "entry is corrupt"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().stage, OverrideWriteFailure::Stage::WriteFile);
    EXPECT_EQ(written.error().detail, "entry is corrupt");
    EXPECT_EQ(written.error().path, target);
    if (c.before) {
      EXPECT_EQ(fakes::read_file(target), *c.before);
      EXPECT_EQ(fakes::list_files(inst.root), std::vector<std::string>{"config/a.txt"});
    } else {
      EXPECT_TRUE(fakes::list_files(inst.root).empty());
    }
  }
}

TEST(InstanceOverrideWriter, RefusesALinkOnTheWayAndAFolderAtTheTarget) {
  Instance inst;
  ScopedTempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), inst.root / "mods");
  fs::create_directory(inst.root / "config/a.txt");
  InstanceOverrideWriter writer(inst.root);

  auto through_link = writer.write_file("mods/x.jar", override_content("x"));
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().stage, OverrideWriteFailure::Stage::CreateDirectory);
  EXPECT_EQ(through_link.error().path, inst.root / "mods");
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  auto over_folder = writer.write_file("config/a.txt", override_content("x"));
  ASSERT_FALSE(over_folder);
  EXPECT_EQ(over_folder.error().stage, OverrideWriteFailure::Stage::CreateFile);
  EXPECT_TRUE(fs::is_directory(inst.root / "config/a.txt"));
  EXPECT_TRUE(fakes::list_files(inst.root).empty());
}

}  // namespace
}  // namespace vornic::packs
