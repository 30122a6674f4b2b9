// Places a DLC change meets where the plain moves do not work: names near the file system's
// length limit, places that refuse the player's content for good, folders on another file
// system, and the leftovers of a killed write of the layer record.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dlc_test_support.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"

namespace vornic::packs {
namespace {

namespace fs = std::filesystem;
using fakes::dead_pid;
using fakes::Dlc;
using fakes::package;
using fakes::read_file;
using fakes::write_file;

struct Logged : Dlc {
  std::vector<std::string> lines;
  platform::LogSink log = [this](std::string_view line) { lines.emplace_back(line); };

  std::string all_lines() const { return fmt::format("{}", fmt::join(lines, "\n")); }
  std::size_t lines_with(std::string_view text) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // The files of the instance whose name holds `mark`, outside the launcher's folder.
  std::vector<std::string> files_marked(std::string_view mark) const {
    std::vector<std::string> out;
    for (const auto& [file, content] : players_files()) {
      if (file.find(mark) != std::string::npos) out.push_back(file);
    }
    return out;
  }
};

// A DLC whose id and file names come near the 255-byte limit of a name: the set-aside copy of the
// player's edited file, and every temporary name beside the DLC's files, stay within it, so the
// disable completes and no later change fails for good.
TEST(DlcLongNames, EveryNameTheLauncherMakesFitsItsFolder) {
  struct Case {
    std::string name;
    std::string id;
    std::string file;  // under config/
  };
  const std::vector<Case> cases = {
      {"a 100-character id over a 154-character name", std::string(100, 'd'), std::string(150, 'n') + ".cfg"},
      {"a short id over a 244-byte name of three-byte characters", "x", [] {
         std::string name;
         for (int i = 0; i < 80; ++i) name += "设";
         return name + ".cfg";
       }()},
      {"a name of 255 bytes", "x", std::string(251, 'n') + ".cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged t;
    const std::string path = "config/" + c.file;
    write_file(t.at(path), "ORIG");
    const std::string url = t.serve("long.zip", package(c.id, "1.0", {{path, "DLC"}}));
    auto installed = t.install(c.id, url);
    ASSERT_TRUE(installed) << installed.error().message;
    ASSERT_EQ(t.content(path), "DLC");
    write_file(t.at(path), "EDIT");

    auto disabled = set_dlc_enabled(t.instance, c.id, false, t.log);
    ASSERT_TRUE(disabled) << disabled.error().message;
    EXPECT_EQ(t.content(path), "EDIT");
    const auto files = t.players_files();
    ASSERT_EQ(files.size(), 2u) << t.all_lines();
    const std::string& aside = files[0].first == path ? files[1].first : files[0].first;
    EXPECT_EQ(t.content(aside), "ORIG");
    EXPECT_LE(fs::path(aside).filename().string().size(), 255u);
    EXPECT_EQ(t.lines_with(t.at(aside).string()), 1u) << "the line names the copy's whole path\n" << t.all_lines();

    // Nothing is left recorded: every later change of the instance works.
    auto enabled = set_dlc_enabled(t.instance, c.id, true, t.log);
    ASSERT_TRUE(enabled) << enabled.error().message;
    EXPECT_EQ(t.content(path), "DLC");
    auto removed = remove_dlc(t.instance, c.id, t.log);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(t.content(path), "EDIT");
    EXPECT_FALSE(t.present(".quenvar/dlc-layers"));
  }
}

// An instance folder renamed deeper takes a DLC's file past the system's path limit (4,040 bytes
// become 4,240): the removal can put the player's content neither back there nor in the set-aside
// folder under the whole path, so it goes directly into that folder under the last name and a
// digest of the whole path, named in the log with the original path; the removal completes, and
// nothing stays recorded to fail the next change.
TEST(DlcLongNames, ASetAsideTooLongForItsWholePathGoesDirectlyIntoTheFolder) {
  Logged t;
  const fs::path shallow = t.instance.dir;
  const fs::path deep = t.dir / std::string(200, 'm') / "inst";
  // Folders of 200 bytes, one that fills up, and a last name of 200 bytes: 4,040 bytes in all.
  const std::string last(200, 'n');
  std::string path;
  while (shallow.string().size() + path.size() + 403 < 4040) path += std::string(200, 'd') + "/";
  path += std::string(4040 - (shallow.string().size() + path.size() + 202), 'f') + "/" + last;
  ASSERT_EQ(t.at(path).string().size(), 4040u);
  write_file(t.at(path), "P");
  const std::string url = t.serve("x.zip", package("x", "1.0", {{path, "X"}}));
  auto installed = t.install("x", url);
  ASSERT_TRUE(installed) << installed.error().message;

  fs::create_directories(deep.parent_path());
  fs::rename(shallow, deep);
  t.instance.dir = deep;
  // Back where every path fits, so the folder can be cleared.
  struct Back {
    const fs::path& deep;
    const fs::path& shallow;
    ~Back() {
      std::error_code ec;
      fs::rename(deep, shallow, ec);
    }
  } back{deep, shallow};

  auto removed = remove_dlc(t.instance, "x", t.log);
  ASSERT_TRUE(removed) << removed.error().message;
  const fs::path folder = t.at(".quenvar/dlc-set-aside/x");
  const fs::path kept = folder / (last + "~" + fakes::sha256_hex(path).substr(0, 16));
  EXPECT_EQ(fakes::list_files(folder), std::vector<std::string>{kept.filename().string()});
  EXPECT_EQ(read_file(kept), "P");
  const std::string line = fmt::format("[DLC] {}: 无法写入该位置（{}）；原内容已保留在 {}", path,
                                       std::system_category().message(ENAMETOOLONG), kept.string());
  EXPECT_EQ(t.lines_with(line), 1u) << t.all_lines();

  const std::string other = t.serve("y.zip", package("y", "1.0", {{"mods/y.jar", "Y"}}));
  auto next = t.install("y", other);
  ASSERT_TRUE(next) << next.error().message;
  auto gone = remove_dlc(t.instance, "y", t.log);
  ASSERT_TRUE(gone) << gone.error().message;
  EXPECT_FALSE(t.present(".quenvar/dlc-layers"));
}

// A place that refuses the player's content in a way that will not clear by itself (a name the
// file system does not take, a folder on the way that is a file) is handled as a link on the way
// is: the content goes to the set-aside folder, named in the log, and the change completes. A
// place that fails for now keeps the change recorded (DlcUnwritablePlace).
TEST(DlcRefusedPlace, ThePlayersContentGoesToTheSetAsideFolderAndTheChangeCompletes) {
  struct Case {
    std::string name;
    bool edited;              // the player edits options.txt after x wrote it
    std::string refusing;     // the place that refuses
    int code;
    std::string kept;         // what the set-aside folder keeps
    std::string in_place;     // options.txt at the end
  };
  const std::vector<Case> cases = {
      {"setting the original aside beside the edited file, name too long", true, "options.txt.before-dlc-x", ENAMETOOLONG,
       "P", "E"},
      {"setting the original aside beside the edited file, not a folder", true, "options.txt.before-dlc-x", ENOTDIR, "P",
       "E"},
      // A place that takes no write keeps what it holds, as behind a link.
      {"putting the original back, name too long", false, "options.txt", ENAMETOOLONG, "P", "X1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged t;
    write_file(t.at("options.txt"), "P");
    const std::string url = t.serve("x1.zip", package("x", "1.0", {{"options.txt", "X1"}}));
    ASSERT_TRUE(t.install("x", url));
    if (c.edited) write_file(t.at("options.txt"), "E");
    DlcChangeFaults refused;
    refused.put_back_error = [&](const fs::path& place) { return place == t.at(c.refusing) ? c.code : 0; };

    auto removed = remove_dlc(t.instance, "x", t.log, refused);
    ASSERT_TRUE(removed) << removed.error().message;
    const fs::path kept = t.at(".quenvar/dlc-set-aside/x/options.txt");
    EXPECT_EQ(read_file(kept), c.kept);
    const std::string line = fmt::format("[DLC] options.txt: 无法写入该位置（{}）；原内容已保留在 {}",
                                         std::system_category().message(c.code), kept.string());
    EXPECT_EQ(t.lines_with(line), 1u) << t.all_lines();
    EXPECT_EQ(t.lines_with("已被修改"), 0u) << t.all_lines();
    EXPECT_EQ(t.content("options.txt"), c.in_place);
    EXPECT_FALSE(t.present(".quenvar/dlc-layers"));
    // The same place still refuses: the next change has nothing left to do there.
    auto again = t.install("x", url, std::nullopt, false, refused);
    ASSERT_TRUE(again) << again.error().message;
  }
}

// Renames that answer EXDEV, as where the player mounted another file system on a folder of the
// instance: the player's content is copied into place and its kept copy goes after. A disable
// killed at any of its steps, the one between the copy and the kept copy's removal included, is
// completed by the next change as if it had never stopped: no second copy set aside, no false
// "已被修改" line.
TEST(DlcAcrossFileSystems, AMoveIsACopyThatARepeatFindsDone) {
  struct Case {
    std::string name;
    bool edited;  // the player edits both files after x wrote them: the originals go aside
  };
  const std::vector<Case> cases = {{"the originals put back", false}, {"the originals set aside by the edits", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlcChangeFaults across;
    across.rename_error = [](const fs::path&, const fs::path&) { return EXDEV; };
    auto start = [&](Logged& t) {
      write_file(t.at("config/a.cfg"), "C");
      write_file(t.at("options.txt"), "P");
      const std::string url = t.serve("x1.zip", package("x", "1.0", {{"config/a.cfg", "X1"}, {"options.txt", "X1"}}));
      ASSERT_TRUE(t.install("x", url));
      if (c.edited) {
        write_file(t.at("config/a.cfg"), "C2");
        write_file(t.at("options.txt"), "P2");
      }
    };
    Logged clean;
    ASSERT_NO_FATAL_FAILURE(start(clean));
    ASSERT_TRUE(set_dlc_enabled(clean.instance, "x", false, clean.log, across));
    const auto expected = c.edited ? std::vector<std::pair<std::string, std::string>>{{"config/a.cfg", "C2"},
                                                                                      {"config/a.cfg.before-dlc-x", "C"},
                                                                                      {"options.txt", "P2"},
                                                                                      {"options.txt.before-dlc-x", "P"}}
                                   : std::vector<std::pair<std::string, std::string>>{{"config/a.cfg", "C"}, {"options.txt", "P"}};
    ASSERT_EQ(clean.players_files(), expected) << clean.all_lines();
    EXPECT_EQ(clean.lines_with("已被修改"), c.edited ? 2u : 0u);

    bool completed = false;
    for (std::size_t killed = 0; !completed; ++killed) {
      SCOPED_TRACE(killed);
      Logged t;
      ASSERT_NO_FATAL_FAILURE(start(t));
      DlcChangeFaults stop = across;
      stop.proceed = [killed](std::size_t step) { return step < killed; };
      completed = set_dlc_enabled(t.instance, "x", false, t.log, stop).has_value();
      auto taken_up = recover_unfinished_dlc_changes(t.instance.dir, t.log, across);
      ASSERT_TRUE(taken_up) << taken_up.error().message;
      EXPECT_EQ(t.players_files(), expected) << t.all_lines();
      EXPECT_EQ(t.lines_with("已被修改"), c.edited ? 2u : 0u) << t.all_lines();
      EXPECT_TRUE(fakes::list_files(t.instance.dir / ".quenvar/dlc-layers").empty());
      ASSERT_LT(killed, 64u) << "the disable never completes";
    }
  }
}

// Files with their contents, a long one by its size and digest, for a message that can be read.
std::vector<std::pair<std::string, std::string>> shown(std::vector<std::pair<std::string, std::string>> files) {
  for (auto& [file, content] : files) {
    if (content.size() > 64) content = fmt::format("<{} bytes, {}>", content.size(), fakes::sha256_hex(content).substr(0, 16));
  }
  return files;
}

// Runs `change` in a child process whose files may not grow past `limit` bytes: the system kills
// it (SIGXFSZ) in the write that would, as a kill while a file is being written. The child's id.
pid_t killed_while_writing(const std::function<void()>& change, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    const rlimit capped{limit, limit};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &capped);
    change();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the change was not killed in a write: " << status;
  return child;
}

// A disable or a removal of b over a killed while it writes a file back, with a's content from
// a's package, or, across file systems, with the player's kept copy copied beside the file or to
// the copy set aside beside it: the temporary file it was writing, named for the killed process
// and holding those bytes, is gone after the next command, which ends as after an unkilled change.
TEST(DlcKilledWrite, TheTemporaryFileItWasWritingGoesWithTheNextCommand) {
  constexpr rlim_t kLimit = 32 * 1024;
  const std::string a_options(4 * kLimit, 'a');
  const std::string edit(4 * kLimit, 'e');
  struct Case {
    std::string name;
    std::vector<std::string> before;  // "E" / "F": the player writes the options
    std::string killed;
    bool across;                      // every rename crosses file systems
    std::string written;              // the file whose temporary name the killed write used
    std::string content;              // what it was writing there
  };
  const std::vector<Case> cases = {
      {"a disable, putting a's options back", {"+a", "+b"}, "db", false, "options.txt", a_options},
      {"a removal, putting a's options back", {"+a", "+b"}, "rb", false, "options.txt", a_options},
      {"a disable across file systems, copying the player's edit back", {"+a", "E", "+b"}, "db", true, "options.txt", edit},
      {"a removal across file systems, copying the player's edit aside", {"+a", "E", "+b", "F"}, "rb", true,
       "options.txt.before-dlc-b", edit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlcChangeFaults faults;
    if (c.across) faults.rename_error = [](const fs::path&, const fs::path&) { return EXDEV; };
    auto step = [&](Logged& t, const std::map<std::string, std::string>& url, const std::string& s) -> Result<void> {
      if (s == "E" || s == "F") {
        write_file(t.at("options.txt"), s == "E" ? edit : "F");
        return {};
      }
      const std::string id = s.substr(1);
      auto r = s[0] == '+' ? t.install(id, url.at(id), std::nullopt, false, faults)
               : s[0] == 'r' ? remove_dlc(t.instance, id, t.log, faults)
                             : set_dlc_enabled(t.instance, id, s[0] == 'e', t.log, faults);
      if (!r) return tl::unexpected(r.error());
      return {};
    };
    auto start = [&](Logged& t, std::map<std::string, std::string>& url) {
      write_file(t.at("options.txt"), "P");
      url = {{"a", t.serve("a.zip", package("a", "1.0", {{"options.txt", a_options}}))},
             {"b", t.serve("b.zip", package("b", "1.0", {{"options.txt", "B"}}))}};
      for (const std::string& s : c.before) {
        auto r = step(t, url, s);
        ASSERT_TRUE(r) << s << ": " << r.error().message;
      }
    };

    Logged clean;
    std::map<std::string, std::string> url;
    ASSERT_NO_FATAL_FAILURE(start(clean, url));
    for (const std::string& s : {c.killed, std::string("ra")}) ASSERT_TRUE(step(clean, url, s)) << s;

    Logged t;
    ASSERT_NO_FATAL_FAILURE(start(t, url));
    const pid_t killed = killed_while_writing([&] { (void)step(t, url, c.killed); }, kLimit);
    const std::vector<std::string> temporary = t.files_marked(fmt::format(".download-{}-", killed));
    ASSERT_EQ(temporary.size(), 1u) << fmt::format("{}", fmt::join(fakes::list_files(t.instance.dir), "\n"));
    EXPECT_EQ(fs::path(temporary[0]).parent_path(), fs::path(c.written).parent_path());
    EXPECT_TRUE(fs::path(temporary[0]).filename().string().starts_with(fs::path(c.written).filename().string() + ".download-"));
    const std::string half = t.content(temporary[0]);
    EXPECT_TRUE(!half.empty() && c.content.starts_with(half)) << "it holds part of what was being written";

    auto next = step(t, url, "ra");
    ASSERT_TRUE(next) << next.error().message;
    for (const std::string& file : fakes::list_files(t.instance.dir)) {
      EXPECT_EQ(file.find(".download-"), std::string::npos) << file << " is left";
    }
    EXPECT_EQ(shown(t.players_files()), shown(clean.players_files())) << t.all_lines();
  }
}

// The undo of a failed update copies back what it kept where a rename would cross file systems.
TEST(DlcAcrossFileSystems, AnUndoCopiesThePlayersContentBack) {
  Logged t;
  write_file(t.at("options.txt"), "P");
  const std::string url1 = t.serve("x1.zip", package("x", "1.0", {{"options.txt", "X1"}}));
  const std::string url2 = t.serve("x2.zip", package("x", "2.0", {{"options.txt", "X2"}, {"mods/m.jar", "X2 jar"}}));
  ASSERT_TRUE(t.install("x", url1));
  write_file(t.at("options.txt"), "E");
  const auto before = t.tree();
  DlcChangeFaults failing;
  failing.rename_error = [](const fs::path&, const fs::path&) { return EXDEV; };
  int blocks = 0;
  failing.write_error = [&] { return ++blocks == 2 ? ENOSPC : 0; };  // the jar, after the options
  auto updated = t.install("x", url2, std::nullopt, true, failing);
  ASSERT_FALSE(updated);
  EXPECT_EQ(t.tree(), before) << updated.error().message;
}

// A process killed while it replaced the layer record, or wrote a kept copy, leaves its
// temporary file in the record's folder: the next change takes it away, and once no DLC is
// installed nothing of the launcher's is left there.
TEST(DlcLayerRecordFolder, AKilledWriteLeavesNothingOnceNoDlcIsInstalled) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // after x and z are installed over the player's options
  };
  const std::vector<Case> cases = {
      {"a removal, then the other", {"rx", "rz"}},
      {"a disable, then two removals", {"dz", "rx", "rz"}},
      {"a take-up, then two removals", {"", "rz", "rx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged t;
    write_file(t.at("options.txt"), "P");
    const std::map<std::string, std::string> url = {
        {"x", t.serve("x1.zip", package("x", "1.0", {{"options.txt", "X1"}}))},
        {"z", t.serve("z1.zip", package("z", "1.0", {{"options.txt", "Z1"}}))}};
    ASSERT_TRUE(t.run("+x", url, t.log));
    ASSERT_TRUE(t.run("+z", url, t.log));
    const fs::path folder = t.at(".quenvar/dlc-layers");
    const std::vector<fs::path> half = {folder / fmt::format("layers.json.download-{}-7.tmp", dead_pid()),
                                        folder / "kept" / fmt::format("9.download-{}-8.tmp", dead_pid())};
    for (const fs::path& file : half) write_file(file, "{\"format_version\":");
    for (const std::string& step : c.steps) {
      const std::optional<Error> failed = [&]() -> std::optional<Error> {
        if (!step.empty()) {
          auto r = t.run(step, url, t.log);
          return r ? std::nullopt : std::optional<Error>(r.error());
        }
        auto r = recover_unfinished_dlc_changes(t.instance.dir, t.log);
        return r ? std::nullopt : std::optional<Error>(r.error());
      }();
      ASSERT_FALSE(failed) << step << ": " << failed->message;
    }
    EXPECT_FALSE(fs::exists(folder)) << fmt::format("{}", fmt::join(fakes::list_files(t.instance.dir / ".quenvar"), "\n"));
    EXPECT_EQ(t.players_files(), (std::vector<std::pair<std::string, std::string>>{{"options.txt", "P"}}));
  }
}

}  // namespace
}  // namespace vornic::packs
