#include "platform/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::platform {
namespace {
namespace fs = std::filesystem;
using fakes::mode_of;
using fakes::ScopedTempDir;

void write_plain(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<std::string> names_in(const fs::path& dir) { return list_dir_sorted(dir).value(); }

// Sets the umask for one scope, so tests show the mode does not depend on it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(WriteFileAtomic, WritesContentAndModeAndLeavesNoTemporaryFile) {
  struct Case {
    std::string_view name;
    std::optional<std::string> existing;
    mode_t mode;
    mode_t umask;
  };
  const Case cases[] = {
      {"new file, default mode", std::nullopt, kDefaultFileMode, 022},
      {"new secret file", std::nullopt, kSecretFileMode, 0},
      {"mode wider than the umask allows", std::nullopt, 0644, 077},
      {"replaces an existing file and its mode", "old longer content", 0600, 022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    fs::path target = dir.path() / "config.json";
    if (c.existing) write_plain(target, *c.existing);
    ScopedUmask mask(c.umask);
    ASSERT_TRUE(write_file_atomic(target, std::string("{\"a\":1}\0x", 9), c.mode));
    EXPECT_EQ(read_file(target).value(), std::string("{\"a\":1}\0x", 9));
    EXPECT_EQ(mode_of(target), c.mode);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
  }
}

TEST(WriteFileAtomic, FailureLeavesTargetAndDirectoryAsTheyWere) {
  struct Case {
    std::string_view name;
    std::function<fs::path(const fs::path& dir)> prepare;  // returns the target
    std::vector<std::string> names_after;
  };
  const Case cases[] = {
      {"missing directory", [](const fs::path& d) { return d / "missing" / "f"; }, {}},
      {"target is a directory",
       [](const fs::path& d) {
         fs::create_directories(d / "f" / "inside");
         return d / "f";
       },
       {"f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    fs::path target = c.prepare(dir.path());
    EXPECT_FALSE(write_file_atomic(target, "data"));
    EXPECT_EQ(names_in(dir.path()), c.names_after);
  }
}

TEST(WriteFileAtomic, ReplacesASymlinkInsteadOfWritingThroughIt) {
  ScopedTempDir dir;
  write_plain(dir.path() / "elsewhere", "keep");
  ASSERT_TRUE(platform::create_symlink(dir.path() / "elsewhere", dir.path() / "target"));
  ASSERT_TRUE(write_file_atomic(dir.path() / "target", "new"));
  EXPECT_FALSE(platform::is_symlink(dir.path() / "target"));
  EXPECT_EQ(read_file(dir.path() / "target").value(), "new");
  EXPECT_EQ(read_file(dir.path() / "elsewhere").value(), "keep");
}

TEST(UniqueTempPathBeside, NamesAFileOfThisProcessInTheSameDirectory) {
  fs::path target = "/data/versions/1.20.1.json";
  fs::path first = unique_temp_path_beside(target).value();
  fs::path second = unique_temp_path_beside(target).value();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), target.parent_path());
  std::string name = first.filename().string();
  const std::string prefix = "1.20.1.json.download-" + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(name.starts_with(prefix)) << name;
  ASSERT_TRUE(name.ends_with(".tmp")) << name;
  std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
}

TEST(ListDirSorted, SortsNamesBytewise) {
  ScopedTempDir dir;
  for (const char* name : {"b", "a", "B", "_", "10", "9", "\xc3\xa9", ".hidden"}) {
    write_plain(dir.path() / name, "");
  }
  fs::create_directory(dir.path() / "sub");
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{".hidden", "10", "9", "B", "_", "a", "b", "sub", "\xc3\xa9"}));
  auto missing = list_dir_sorted(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(RemoveAllNoFollow, RemovesLinksButNeverWhatTheyPointAt) {
  struct Case {
    std::string_view name;
    std::function<fs::path(const fs::path& root, const fs::path& outside)> prepare;  // returns the victim
  };
  const Case cases[] = {
      {"tree holding a link to a directory",
       [](const fs::path& r, const fs::path& o) {
         fs::create_directories(r / "tree" / "deep" / "deeper");
         write_plain(r / "tree" / "deep" / "deeper" / "f", "x");
         fs::create_directory_symlink(o, r / "tree" / "deep" / "link");
         fs::create_symlink(o / "keep.txt", r / "tree" / "file-link");
         return r / "tree";
       }},
      {"link to a directory itself",
       [](const fs::path& r, const fs::path& o) {
         fs::create_directory_symlink(o, r / "junction");
         return r / "junction";
       }},
      {"dangling link", [](const fs::path& r, const fs::path&) {
         fs::create_symlink(r / "nowhere", r / "dangling");
         return r / "dangling";
       }},
      {"plain file", [](const fs::path& r, const fs::path&) {
         write_plain(r / "f", "x");
         return r / "f";
       }},
      {"missing path", [](const fs::path& r, const fs::path&) { return r / "missing"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir root, outside;
    write_plain(outside.path() / "keep.txt", "precious");
    fs::path victim = c.prepare(root.path(), outside.path());
    auto removed = remove_all_no_follow(victim);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    EXPECT_EQ(read_file(outside.path() / "keep.txt").value(), "precious");
  }
}

TEST(RemoveAllBelow, NeverLeavesTheBaseThroughALinkOnTheWay) {
  struct Case {
    std::string_view name;
    std::function<fs::path(const fs::path& base, const fs::path& outside)> prepare;  // returns the relative victim
    bool removed;  // false: refused, and the victim's real folder survives
  };
  const Case cases[] = {
      {"plain tree",
       [](const fs::path& b, const fs::path&) {
         fs::create_directories(b / "group" / "inst" / "saves");
         write_plain(b / "group" / "inst" / "saves" / "w", "x");
         return fs::path("group/inst");
       },
       true},
      {"link as a parent folder",
       [](const fs::path& b, const fs::path& o) {
         fs::create_directories(o / "inst" / "saves");
         fs::create_directory_symlink(o, b / "group");
         return fs::path("group/inst");
       },
       false},
      {"link as the last component is removed itself",
       [](const fs::path& b, const fs::path& o) {
         fs::create_directories(b / "group");
         fs::create_directory_symlink(o, b / "group" / "inst");
         return fs::path("group/inst");
       },
       true},
      {"missing parent", [](const fs::path&, const fs::path&) { return fs::path("none/inst"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir base, outside;
    write_plain(outside.path() / "keep.txt", "precious");
    fs::path relative = c.prepare(base.path(), outside.path());
    auto removed = remove_all_below(base.path(), relative);
    EXPECT_EQ(removed.has_value(), c.removed);
    if (c.removed) { EXPECT_FALSE(fs::exists(fs::symlink_status(base.path() / relative))); }
    EXPECT_EQ(read_file(outside.path() / "keep.txt").value(), "precious");
    if (!c.removed) { EXPECT_TRUE(fs::is_directory(outside.path() / "inst" / "saves")); }
  }
  ScopedTempDir base;
  for (const char* bad : {"../x", "a/../../x", "/abs", ""}) {
    SCOPED_TRACE(bad);
    auto r = remove_all_below(base.path(), bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, EINVAL);
  }
  EXPECT_TRUE(fs::is_directory(base.path()));
}

TEST(RemoveFileBelow, RemovesAFileOrLinkButNeverAFolderNorThroughALinkOnTheWay) {
  struct Case {
    std::string_view name;
    std::function<void(const fs::path& base, const fs::path& outside)> prepare;  // the victim is "a/f"
    bool removed;  // false: refused, and what stood there survives
  };
  const Case cases[] = {
      {"plain file",
       [](const fs::path& b, const fs::path&) {
         fs::create_directories(b / "a");
         write_plain(b / "a" / "f", "x");
       },
       true},
      {"link to an outside file is removed itself",
       [](const fs::path& b, const fs::path& o) {
         fs::create_directories(b / "a");
         fs::create_symlink(o / "keep.txt", b / "a" / "f");
       },
       true},
      {"a folder", [](const fs::path& b, const fs::path&) { fs::create_directories(b / "a" / "f"); }, false},
      {"link as the parent folder",
       [](const fs::path& b, const fs::path& o) {
         write_plain(o / "f", "theirs");
         fs::create_directory_symlink(o, b / "a");
       },
       false},
      {"missing", [](const fs::path&, const fs::path&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir base, outside;
    write_plain(outside.path() / "keep.txt", "precious");
    c.prepare(base.path(), outside.path());
    auto removed = remove_file_below(base.path(), "a/f");
    EXPECT_EQ(removed.has_value(), c.removed);
    if (c.removed) EXPECT_FALSE(fs::exists(fs::symlink_status(base.path() / "a" / "f")));
    if (!c.removed) EXPECT_TRUE(fs::exists(fs::symlink_status(base.path() / "a" / "f")));
    EXPECT_EQ(read_file(outside.path() / "keep.txt").value(), "precious");
  }
}

TEST(RenameBelow, NeverMovesAnythingInOrOutThroughALinkOnTheWay) {
  struct Case {
    std::string_view name;
    std::function<void(const fs::path& base, const fs::path& outside)> prepare;
    int error;  // 0: moved from "group/inst" to "aside/x"; ELOOP: refused at a link (or ENOTDIR)
  };
  const Case cases[] = {
      {"plain tree",
       [](const fs::path& b, const fs::path&) {
         fs::create_directories(b / "group" / "inst" / "saves");
         fs::create_directories(b / "aside");
       },
       0},
      {"link as the source's parent",
       [](const fs::path& b, const fs::path& o) {
         fs::create_directories(o / "inst" / "saves");
         fs::create_directory_symlink(o, b / "group");
         fs::create_directories(b / "aside");
       },
       ELOOP},
      {"link as the target's parent",
       [](const fs::path& b, const fs::path& o) {
         fs::create_directories(b / "group" / "inst" / "saves");
         fs::create_directory_symlink(o, b / "aside");
       },
       ELOOP},
      {"link as the last component is moved itself",
       [](const fs::path& b, const fs::path& o) {
         fs::create_directories(o / "inst" / "saves");
         fs::create_directories(b / "group");
         fs::create_directory_symlink(o / "inst", b / "group" / "inst");
         fs::create_directories(b / "aside");
       },
       0},
      {"missing source",
       [](const fs::path& b, const fs::path&) {
         fs::create_directories(b / "group");
         fs::create_directories(b / "aside");
       },
       ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir base, outside;
    c.prepare(base.path(), outside.path());
    const bool source_was_a_link = platform::is_symlink(base.path() / "group" / "inst");
    auto moved = rename_below(base.path(), "group/inst", "aside/x");
    const int code = moved ? 0 : moved.error().code == ENOTDIR ? ELOOP : moved.error().code;
    EXPECT_EQ(code, c.error) << (moved ? "" : moved.error().message);
    if (c.error == 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(base.path() / "group" / "inst")));
      EXPECT_EQ(platform::is_symlink(base.path() / "aside" / "x"), source_was_a_link);
      EXPECT_TRUE(fs::is_directory(base.path() / "aside" / "x" / "saves"));
    }
    // Whatever lay outside stays where it was.
    if (fs::exists(outside.path() / "inst")) { EXPECT_TRUE(fs::is_directory(outside.path() / "inst" / "saves")); }
    EXPECT_FALSE(fs::exists(outside.path() / "x"));
  }
}

TEST(Symlinks, CreateRefusesAnExistingNameAndIsSymlinkSeesDanglingLinks) {
  ScopedTempDir dir;
  write_plain(dir.path() / "file", "x");
  ASSERT_TRUE(platform::create_symlink(dir.path() / "nowhere", dir.path() / "link"));
  auto again = platform::create_symlink(dir.path() / "file", dir.path() / "link");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, EEXIST);
  EXPECT_EQ(fs::read_symlink(dir.path() / "link"), dir.path() / "nowhere");
  EXPECT_TRUE(platform::is_symlink(dir.path() / "link"));
  EXPECT_FALSE(platform::is_symlink(dir.path() / "file"));
  EXPECT_FALSE(platform::is_symlink(dir.path() / "missing"));
}

TEST(ReadFile, ReadsEveryByteAndReportsAMissingFile) {
  ScopedTempDir dir;
  std::string big(200000, 'a');
  big[100] = '\0';
  big.back() = 'z';
  write_plain(dir.path() / "big", big);
  EXPECT_EQ(read_file(dir.path() / "big").value(), big);
  auto missing = read_file(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_NE(missing.error().message.find("missing"), std::string::npos);
}

// Nothing but a regular file is read: a pipe would hold the open until a writer came, and a
// device could stream for ever. Each is refused at once, naming the path; a folder keeps its own
// code, a link to a regular file is still followed.
TEST(ReadFile, RefusesAnythingButARegularFileWithoutWaiting) {
  ScopedTempDir dir;
  write_plain(dir.path() / "plain", "plain text");
  ASSERT_TRUE(fakes::make_special_file(dir.path() / "pipe", 'p'));
  ASSERT_TRUE(fakes::make_special_file(dir.path() / "socket", 's'));
  fs::create_symlink(dir.path() / "pipe", dir.path() / "link-to-pipe");
  fs::create_symlink(dir.path() / "plain", dir.path() / "link-to-plain");
  fs::create_directory(dir.path() / "folder");
  struct Case {
    std::string_view name;
    fs::path path;
    int code;  // 0: read
  } const cases[] = {
      {"a pipe", dir.path() / "pipe", kNotRegularFile},
      {"a socket", dir.path() / "socket", kNotRegularFile},
      {"a link to a pipe", dir.path() / "link-to-pipe", kNotRegularFile},
      {"a device", "/dev/zero", kNotRegularFile},
      {"a folder", dir.path() / "folder", EISDIR},
      {"a link to a regular file", dir.path() / "link-to-plain", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = std::async(std::launch::async, [&] { return read_file(c.path); });
    // A generous bound, never a timing: a read stuck in the pipe's open is let go by a writer.
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting on " << c.path;
      for (int fd = -1; fd < 0 && read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;) {
        if ((fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0) ::close(fd);
      }
    }
    auto text = read.get();
    if (c.code == 0) {
      EXPECT_EQ(text.value_or("refused"), "plain text");
      continue;
    }
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code, c.code);
    EXPECT_NE(text.error().message.find(c.path.string()), std::string::npos) << text.error().message;
  }
}

TEST(ReadFile, RefusesAPathHoldingANulByte) {
  ScopedTempDir dir;
  write_plain(dir.path() / "a", "text of a");
  // Cut short at the NUL, the path would name "a" and read it.
  auto read = read_file(dir.path() / std::string("a\0b", 3));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, EINVAL);
}

TEST(IsDirIsFile, FollowLinksAndAnswerFalseOnErrors) {
  ScopedTempDir dir;
  write_plain(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "dir");
  fs::create_symlink(dir.path() / "file", dir.path() / "link-to-file");
  fs::create_symlink(dir.path() / "dir", dir.path() / "link-to-dir");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  struct Case {
    std::string_view name;
    fs::path path;
    bool is_dir;
    bool is_file;
  };
  const Case cases[] = {
      {"file", dir.path() / "file", false, true},
      {"directory", dir.path() / "dir", true, false},
      {"link to a file", dir.path() / "link-to-file", false, true},
      {"link to a directory", dir.path() / "link-to-dir", true, false},
      {"dangling link", dir.path() / "dangling", false, false},
      {"missing", dir.path() / "missing", false, false},
      {"below a file", dir.path() / "file" / "x", false, false},
      // Cut short at the NUL, these would name "dir" and "file".
      {"NUL after a directory", dir.path() / std::string("dir\0x", 5), false, false},
      {"NUL after a file", dir.path() / std::string("file\0x", 6), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_dir(c.path), c.is_dir);
    EXPECT_EQ(is_file(c.path), c.is_file);
  }
}

}  // namespace
}  // namespace vornic::platform
