/*
 * Checks the helpers between the launcher's page and its data files. They compare versions and
 * build the launcher update summary from a versions document. They search for data documents
 * beside the executable, in an install prefix's share folder or in the working directory. They
 * load the versions and announcements documents with their fallbacks and error texts, name a
 * staged update file, build the progress payload and stamp the update log. Most tests are tables
 * of rows, with SCOPED_TRACE naming the failing row. Places stands in for the two path lookups
 * that locate_data_document takes, so a test can move the executable folder or make either lookup
 * fail.
 */
#include "src/updates/release_and_news_documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/updates/update_file_name.h"
#include "src/updates/update_log.h"
#include "src/updates/update_progress.h"
#include "src/updates/version_number.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace quenvar::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vornic::fakes::ScopedTempDir;
using vornic::fakes::write_file;

// Each row is compared against the fixed current version 0.0.8, and only a strictly greater latest
// version counts as an update. The rows show the comparison is part by part on integers, not on
// the raw text.
TEST(VersionNumber, ComparesNumbersNotText) {
  struct Case {
    std::string_view latest;
    bool has_update;
  } cases[] = {
      {"0.0.8", false},
      {"0.0.8.0", false},  // a trailing zero is no newer version
      {"0.0.9", true},
      {"v0.1", true},
      {"Vv0.0.9", true},     // every leading v goes
      {" 0.0.9 \n", true},   // blanks around
      {"0.0.7", false},
      {"0.0.10", true},      // 10 > 8 as numbers, "10" < "8" as text
      {"1.0.0-beta4", true},
      {"latest", false},     // no digits compares as all zeros
      {"", false},
      {"0.0.99999999999999999999999", false},  // too large for 64 bits counts as 0
      {"0.0.00000000000000000000009", true},   // leading zeros alone are not too large
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest);
    // The second argument is the current version, so a tie or an older latest version yields
    // false.
    EXPECT_EQ(is_newer_version(c.latest, "0.0.8"), c.has_update);
  }
  // Every run of digits becomes one number and anything else only separates parts: v1.2.3-beta4
  // splits into 1, 2, 3 and 4.
  EXPECT_EQ(parse_version_numbers("v1.2.3-beta4"), (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

// launcher_update_info takes a whole versions document and builds the page's summary. In every row
// the current version is 0.0.8, whatever the document says.
TEST(LauncherUpdateInfo, ReadsEachDocumentShape) {
  struct Case {
    std::string_view name;
    std::string_view document;
    std::string_view latest;
    bool has_update;
    std::string_view sha256;  // as JSON
  } cases[] = {
      {"latest_version wins", R"({"launcher":{"version":"0.0.1","latest_version":"0.0.9","sha256":"ab"}})", "0.0.9",
       true, R"("ab")"},
      {"version when latest is missing", R"({"launcher":{"version":"0.1.0"}})", "0.1.0", true, "null"},
      {"latest as a number is ignored", R"({"launcher":{"version":"0.0.7","latest_version":9}})", "0.0.7", false,
       "null"},
      {"launcher not an object", R"({"launcher":[1]})", "0.0.8", false, "null"},
      {"document not an object", R"([])", "0.0.8", false, "null"},
      {"sha256 copied as it is", R"({"launcher":{"latest_version":"1","sha256":5}})", "1", true, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each document is parsed from its text so that shapes that are not objects, such as an array,
    // reach the function as they are.
    ordered_json info = launcher_update_info(ordered_json::parse(c.document));
    EXPECT_EQ(info["current_version"], "0.0.8");
    // latest_version falls back to version, and then to the current 0.0.8 when neither is a string
    // or the launcher entry is missing.
    EXPECT_EQ(info["latest_version"], c.latest);
    EXPECT_EQ(info["has_update"], c.has_update);
    // Compared as JSON so that the number 5 and the null for a missing key stay distinct from
    // strings.
    EXPECT_EQ(info["sha256"], ordered_json::parse(c.sha256));
    // No row supplies a date, yet the key is present and null rather than absent.
    EXPECT_TRUE(info["date"].is_null());
  }
  // The page reads the keys in this order.
  std::vector<std::string> keys;
  // The built-in document fills every field, and ordered_json keeps insertion order, so the key
  // list below is the order the summary was built in.
  ordered_json builtin = launcher_update_info(builtin_versions_document());
  for (const auto& [k, v] : builtin.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"current_version", "latest_version", "has_update", "download_url",
                                            "changelog", "sha256", "file_size", "date"}));
}

// A launcher folder (the executable's) and a working directory, each with an optional "data".
struct Places {
  // Declared first because exe_dir and cwd are built from it, and members are initialised in
  // declaration order.
  ScopedTempDir dir;
  fs::path exe_dir = dir / "launcher";
  fs::path cwd = dir / "cwd";
  // These switches are read when a lookup runs, not when places() is called, so a test can flip
  // them after taking the places.
  bool exe_fails = false;
  bool cwd_fails = false;

  Places() {
    fs::create_directories(exe_dir);
    fs::create_directories(cwd);
  }
  // Both lambdas capture this, so the returned places must not outlive this object. Later changes
  // to exe_dir or the flags are seen through them.
  DataDocumentPlaces places() const {
    return DataDocumentPlaces{
        [this]() -> vornic::platform::Result<fs::path> {
          if (exe_fails) return vornic::platform::fail("no such process", 3);
          // The lookup yields a file inside exe_dir, so the search must take its parent to find
          // the data folder next to it.
          return exe_dir / "quenvar";
        },
        [this]() -> vornic::platform::Result<fs::path> {
          if (cwd_fails) return vornic::platform::fail("cwd gone", 2);
          return cwd;
        }};
  }
};

// The executable lives in prefix/bin and the share folder is prefix/share/quenvar/data, reached
// from the executable's folder by going up one level.
TEST(DataDocument, AnInstalledLauncherFindsThemInThePrefixShareFolder) {
  struct Case {
    std::string_view name;
    bool beside, in_share, in_cwd;
    std::string_view expected;  // "beside", "share" or "cwd"
  } cases[] = {
      {"installed: only the share folder has them", false, true, false, "share"},
      {"share folder before the working directory", false, true, true, "share"},
      {"beside the executable before the share folder", true, true, false, "beside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Places p;
    // exe_dir is reassigned after construction; places() reads it through this, so the lookup sees
    // prefix/bin.
    p.exe_dir = p.dir / "prefix" / "bin";
    fs::create_directories(p.exe_dir);
    fs::path share = p.dir / "prefix" / "share" / "quenvar" / "data";
    if (c.beside) write_file(p.exe_dir / "data" / "versions.json", "{}");
    if (c.in_share) write_file(share / "versions.json", "{}");
    if (c.in_cwd) write_file(p.cwd / "data" / "versions.json", "{}");
    // The result holds an optional path: the outer check is for a lookup error, the inner one for
    // whether any place had the file.
    auto found = locate_data_document("versions.json", p.places());
    ASSERT_TRUE(found);
    ASSERT_TRUE(*found);
    fs::path want = c.expected == "beside" ? p.exe_dir / "data" : c.expected == "share" ? share : p.cwd / "data";
    EXPECT_EQ(**found, want / "versions.json");
  }
}

// The working directory is searched only when nothing is found beside the executable. When it is
// searched, its lookup failing is an error, not a miss.
TEST(DataDocument, LooksBesideTheExecutableThenInTheWorkingDirectory) {
  struct Case {
    std::string_view name;
    bool beside, in_cwd, beside_is_folder, cwd_fails;
    std::string_view expected;  // "beside", "cwd", "none" or "error"
  } cases[] = {
      {"beside the executable first", true, true, false, false, "beside"},
      {"working directory second", false, true, false, false, "cwd"},
      {"nowhere", false, false, false, false, "none"},
      {"a folder counts as found", false, true, true, false, "beside"},
      {"working directory not asked when found beside", true, false, false, true, "beside"},
      {"working directory failure", false, true, false, true, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Places p;
    p.cwd_fails = c.cwd_fails;
    if (c.beside) write_file(p.exe_dir / "data" / "versions.json", "{}");
    // A folder under the document's name is found like a file, so the search checks existence, not
    // file type.
    if (c.beside_is_folder) fs::create_directories(p.exe_dir / "data" / "versions.json");
    if (c.in_cwd) write_file(p.cwd / "data" / "versions.json", "{}");
    auto found = locate_data_document("versions.json", p.places());
    // The error carries which lookup failed, here the WorkingDir place.
    if (c.expected == "error") {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().place, DataDocumentError::Place::WorkingDir);
      continue;
    }
    ASSERT_TRUE(found);
    if (c.expected == "none") {
      // Nothing found anywhere is a success holding an empty optional.
      EXPECT_FALSE(*found);
    } else {
      ASSERT_TRUE(*found);
      EXPECT_EQ(**found, (c.expected == "beside" ? p.exe_dir : p.cwd) / "data" / "versions.json");
    }
  }
}

// load_versions_document returns no error: each failure shown here gives the built-in document
// instead.
TEST(VersionsDocument, FallsBackToTheBuiltInDocument) {
  Places p;
  EXPECT_EQ(load_versions_document(p.places()), builtin_versions_document());
  // A document in the working directory is used when nothing sits beside the executable.
  write_file(p.cwd / "data" / "versions.json", R"({"launcher":{"latest_version":"0.2.0"}})");
  EXPECT_EQ(load_versions_document(p.places())["launcher"]["latest_version"], "0.2.0");
  // A folder in the first place is found, cannot be read, and the second place is not tried.
  fs::create_directories(p.exe_dir / "data" / "versions.json");
  EXPECT_EQ(load_versions_document(p.places()), builtin_versions_document());
  p.exe_fails = true;
  // A failing executable-path lookup also gives the built-in document, even though the working
  // directory still holds a valid one.
  EXPECT_EQ(load_versions_document(p.places()), builtin_versions_document());
  // The dump pins the built-in content and its key order, including the empty modpacks object.
  EXPECT_EQ(builtin_versions_document().dump(),
            R"({"launcher":{"version":"0.0.8","latest_version":"0.0.8","download_url":"","changelog":"初始版本发布"},"modpacks":{}})");
}

// Unlike the versions document, announcements report failures as text. A file missing everywhere
// gives an empty announcements list, while read, parse and path-lookup failures each return an
// error with its own lead-in.
TEST(Announcements, ReturnsTheDocumentOrTheFailureText) {
  struct Case {
    std::string_view name;
    std::string_view content;  // empty: no file; "<dir>": a folder
    bool exe_fails, cwd_fails;
    std::string_view expected;  // JSON, or the start of the error text
    bool is_error;
  } cases[] = {
      {"missing everywhere", "", false, false, R"({"announcements":[]})", false},
      {"any JSON as it is", R"([1,{"a":null}])", false, false, R"([1,{"a":null}])", false},
      {"broken file", R"({"announcements": [)", false, false, "解析JSON失败: EOF while parsing", true},
      {"folder in its place", "<dir>", false, false, "读取文件失败: ", true},
      {"no executable path", "", true, false, "获取可执行文件路径失败: no such process", true},
      {"no working directory", "", false, true, "获取当前目录失败: cwd gone", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Places p;
    p.exe_fails = c.exe_fails;
    p.cwd_fails = c.cwd_fails;
    // Only the place beside the executable is ever written; the working directory stays empty.
    fs::path file = p.exe_dir / "data" / "announcements.json";
    if (c.content == "<dir>") {
      fs::create_directories(file);
    } else if (!c.content.empty()) {
      write_file(file, c.content);
    }
    auto got = fetch_announcements(p.places());
    ASSERT_EQ(!got, c.is_error) << (got ? got->dump() : got.error());
    if (c.is_error) {
      // Only the start is compared, because the rest of the text comes from the parser or the file
      // system.
      EXPECT_TRUE(got.error().starts_with(c.expected)) << got.error();
    } else {
      EXPECT_EQ(*got, ordered_json::parse(c.expected));
    }
  }
}

// Names the staged update file from the release's file name, the URL path and the version.
TEST(UpdateFileName, KeepsTheStagedNameSafe) {
  struct Case {
    std::string_view name;
    // A std::string rather than a view, so a row can hold an embedded NUL. The NUL row builds it
    // with an explicit length of 10 so the constructor does not stop at the NUL.
    std::optional<std::string> file_name;
    std::string_view url_path;
    std::string_view expected;
  } cases[] = {
      {"unsafe characters, upper-case ending kept", "a:b?c.EXE", "/x", "a_b_c.EXE"},
      {"slashes cannot leave the folder", "../../bin/sh", "/x", "_.._bin_sh.exe"},
      {"blank name falls back to the URL", "   ", "/files/Setup.Exe", "Setup.Exe"},
      {"URL without .exe gives the version name", std::nullopt, "/download", "Quenvar-0.0.9.exe"},
      {"only dots and blanks", "  ...  ", "/x", "Quenvar-update.exe"},
      {"ending added", "quenvar", "/x", "quenvar.exe"},
      {"a NUL and other control characters", std::string("a\0b\x01" "c\x7f.exe", 10), "/x", "a_b_c_.exe"},
      {"blanks at the ends trimmed, inside replaced", " \ta\nb.exe\r\n", "/x", "a_b.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For example, ../../bin/sh becomes .._.._bin_sh once slashes turn into underscores. Losing
    // its leading dots gives _.._bin_sh, and .exe is then added.
    EXPECT_EQ(choose_update_file_name(c.file_name, c.url_path, "0.0.9"), c.expected);
  }
}

// Progress is downloaded over total as a rounded percentage: 1 of 3 is 33.3, giving 33, and 7 of 5
// is clamped to 100. An unknown or zero total gives 0.
TEST(UpdateProgress, RoundsAndClampsThePercentage) {
  struct Case {
    std::uint64_t downloaded;
    std::optional<std::uint64_t> total;
    std::uint64_t progress;
  } cases[] = {{0, std::nullopt, 0}, {5, 0, 0}, {1, 200, 1} /* 0.5 rounds up */, {1, 3, 33}, {7, 5, 100}};
  for (const auto& c : cases) {
    ordered_json p = update_progress_payload("downloading", c.downloaded, c.total, "m");
    EXPECT_EQ(p["progress"], c.progress);
    // total_bytes follows the optional itself: a total of 0 is still written, and only an absent
    // total gives null.
    EXPECT_EQ(p["total_bytes"].is_null(), !c.total);
  }
}

// Whole seconds are written without a fraction. Whole milliseconds use three fraction digits and
// finer values use six, with trailing zeros kept to that width.
TEST(UpdateLog, WritesRfc3339UtcWithFractionsOnlyWhenNeeded) {
  using namespace std::chrono;
  sys_seconds base = sys_days{year{2026} / 12 / 14} + hours{19} + minutes{5} + seconds{7};
  EXPECT_EQ(rfc3339_utc(base), "2026-12-14T19:05:07+00:00");
  EXPECT_EQ(rfc3339_utc(base + milliseconds{120}), "2026-12-14T19:05:07.120+00:00");
  EXPECT_EQ(rfc3339_utc(base + microseconds{1}), "2026-12-14T19:05:07.000001+00:00");
  ScopedTempDir dir;
  // The nested folder does not exist yet, so appending must create the parent folders.
  fs::path log = dir / "nested" / "u.log";
  append_update_log(log, "one");
  append_update_log(log, "two");
  std::string text = vornic::fakes::read_file(log);
  // Each entry is one line after a bracketed stamp, and the second call appends rather than
  // overwrites.
  EXPECT_NE(text.find("] one\n["), std::string::npos);
  EXPECT_TRUE(text.ends_with("] two\n"));
}

}  // namespace
}  // namespace quenvar::updates
