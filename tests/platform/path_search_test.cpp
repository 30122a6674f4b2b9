#include "platform/path_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::platform {
namespace {
namespace fs = std::filesystem;
using fakes::ScopedTempDir;

void make_program(const fs::path& path, mode_t mode = 0755) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), mode);
}

// Runs with the current directory inside `dir`, restoring the old one afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(FindInPath, SearchesAbsoluteEntriesInOrder) {
  ScopedTempDir t;
  const fs::path a = t.path() / "a", b = t.path() / "b", c = t.path() / "c";
  make_program(a / "prog");
  make_program(b / "prog");
  make_program(b / "plain", 0644);
  fs::create_directories(c / "prog");  // a directory, not a program
  make_program(a / "sub" / "tool");
  struct Case {
    std::string_view name;
    std::string program;
    std::string path_value;
    std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {"every match in PATH order", "prog", b.string() + ":" + a.string(), {b / "prog", a / "prog"}},
      {"not executable skipped", "plain", b.string(), {}},
      {"directory of that name skipped", "prog", c.string() + ":" + a.string(), {a / "prog"}},
      {"missing directory skipped", "prog", (t.path() / "none").string() + ":" + a.string(), {a / "prog"}},
      {"name with a slash finds nothing", "sub/tool", a.string(), {}},
      {"empty name finds nothing", "", a.string(), {}},
      {"empty PATH", "prog", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_all_in_path(c.program, c.path_value), c.expected);
  }
}

TEST(FindInPath, NeverSearchesTheCurrentDirectory) {
  ScopedTempDir t;
  make_program(t.path() / "prog");
  make_program(t.path() / "bin" / "prog");
  ScopedCwd cwd(t.path());
  struct Case {
    std::string_view name;
    std::string path_value;
  };
  const Case cases[] = {
      {"empty entry in the middle", "/nonexistent::/nonexistent2"},
      {"leading empty entry", ":/nonexistent"},
      {"trailing empty entry", "/nonexistent:"},
      {"dot", "."},
      {"dot slash", "./"},
      {"relative entry", "bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_all_in_path("prog", c.path_value), std::vector<fs::path>{});
  }
}

}  // namespace
}  // namespace vornic::platform
