/*
 * Exercises the natives helpers. is_native_library_name and native_output_name classify archive
 * entry names. rebuild_natives_dir gives a fresh empty folder, and extract_native_jars unpacks the
 * native entries of the listed JARs flat into it, within extraction limits. Each test builds ZIPs
 * in a temporary directory, rebuilds the folder before extracting, and checks the resulting file
 * set, contents, link handling, and the error kind or exact error text.
 */
#include "vornic-launch/installer/natives.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/fakes/archive_builder.h"
#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

// Lists only the folder's immediate entries, as a set, so order does not affect comparisons.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Reads the whole file in binary mode, so the archive bytes come back unchanged.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Matching ignores case: names ending in .dll, .so, .dylib or .jnilib count, and so does ".so."
// anywhere in the name. So libgamma.so.1 and libdelta.so.sha1 are native, but alpha.dll.sha1 is
// not. The output name is the last non-empty component in its original case, split on "/" or "\";
// a name made only of separators gives none.
TEST(NativesNames, MatchOnTheLowerCasedNameAndKeepTheLastComponent) {
  struct Case {
    std::string_view entry;
    bool native;
    std::optional<std::string> output;
  };
  const Case cases[] = {
      {"windows/x64/org/example/alpha.dll", true, "alpha.dll"},
      {"BETA.DLL", true, "BETA.DLL"},
      {"linux/x64/libgamma.so.1", true, "libgamma.so.1"},
      {"libdelta.so", true, "libdelta.so"},
      {"macos/libepsilon.dylib", true, "libepsilon.dylib"},
      {"libzeta.JNILIB", true, "libzeta.JNILIB"},
      {"META-INF/libdelta.so.sha1", true, "libdelta.so.sha1"},  // ".so." anywhere counts
      {"libs.so.d/", true, "libs.so.d"},                        // a directory entry
      {"a\\b\\win.dll", true, "win.dll"},                       // backslash separates too
      {"META-INF/MANIFEST.MF", false, "MANIFEST.MF"},
      {"alpha.dll.sha1", false, "alpha.dll.sha1"},
      {"org/example/Main.class", false, "Main.class"},
      {"///", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(is_native_library_name(c.entry), c.native);
    EXPECT_EQ(native_output_name(c.entry), c.output);
  }
}

TEST(NativesExtraction, UnpacksOnlyNativeLibrariesFlatAndRebuildsTheFolder) {
  fakes::ScopedTempDir dir;
  fs::path natives = dir.path() / "natives";
  fs::create_directories(natives);
  std::ofstream(natives / "stale.dll") << "left by an earlier run";
  fakes::write_zip(dir.path() / "a.jar", {{"windows/x64/org/example/alpha.dll", "alpha"},
                                   {"BETA.DLL", "beta"},
                                   {"libgamma.so.1", "gamma"},
                                   {"META-INF/MANIFEST.MF", "manifest"},
                                   {"META-INF/libdelta.so.sha1", "sha"},
                                   {"org/example/Main.class", "class"},
                                   {"libs.so.d/", ""},
                                   {"shared.so", "from a"}});
  fakes::write_zip(dir.path() / "b.jar", {{"deep/er/shared.so", "from b"}});

  // The folder is rebuilt before extracting, which clears stale.dll.
  rebuild_natives_dir(natives);
  auto ok =
      extract_native_jars({dir.path() / "a.jar", dir.path() / "b.jar"}, natives, kNativesExtractLimits, {});
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(files_in(natives), (std::set<std::string>{"alpha.dll", "BETA.DLL", "libgamma.so.1",
                                                      "libdelta.so.sha1", "libs.so.d", "shared.so"}));
  EXPECT_EQ(read(natives / "alpha.dll"), "alpha");
  EXPECT_EQ(read(natives / "shared.so"), "from b");  // the later JAR wins
  EXPECT_TRUE(fs::is_regular_file(natives / "libs.so.d"));
  EXPECT_EQ(fs::file_size(natives / "libs.so.d"), 0u);
}

// A missing file is reported as Io. Every problem with the archive itself is reported as Zip: bad
// format, truncation, a non-UTF-8 name, or exceeding a limit. The limit cases put 3 entries
// against max_entries 2, and 5000 bytes against max_total_bytes 4096.
TEST(NativesExtraction, FailuresNameTheirKind) {
  fakes::ScopedTempDir dir;
  fs::path natives = dir.path() / "natives";
  fs::create_directories(natives);
  std::ofstream(dir.path() / "not-a-zip.jar") << "this is not an archive";
  fakes::write_zip(dir.path() / "full.jar", {{"a.so", "x"}});
  std::string truncated = read(dir.path() / "full.jar");
  // Keeps only the first half. That cuts off the central directory at the end of the ZIP, so the
  // reader cannot recognise the archive.
  std::ofstream(dir.path() / "truncated.jar", std::ios::binary) << truncated.substr(0, truncated.size() / 2);
  // The entry name is not valid UTF-8.
  fakes::write_zip(dir.path() / "latin1.jar", {{"caf\xe9.so", "x"}});
  fakes::write_zip(dir.path() / "many.jar", {{"1.so", "a"}, {"2.so", "b"}, {"3.so", "c"}});
  fakes::write_zip(dir.path() / "big.jar", {{"big.so", std::string(5000, 'x')}});

  struct Case {
    std::string_view name;
    std::string jar;
    core::ExtractLimits limits;
    InstallerErrorKind kind;
  };
  const Case cases[] = {
      {"missing JAR", "absent.jar", kNativesExtractLimits, InstallerErrorKind::Io},
      {"not a ZIP archive", "not-a-zip.jar", kNativesExtractLimits, InstallerErrorKind::Zip},
      {"truncated archive", "truncated.jar", kNativesExtractLimits, InstallerErrorKind::Zip},
      {"entry name not UTF-8", "latin1.jar", kNativesExtractLimits, InstallerErrorKind::Zip},
      {"too many entries",
       "many.jar",
       {.max_entries = 2, .max_total_bytes = 1 << 20},
       InstallerErrorKind::Zip},
      {"too many bytes", "big.jar", {.max_entries = 10, .max_total_bytes = 4096}, InstallerErrorKind::Zip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = extract_native_jars({dir.path() / c.jar}, natives, c.limits, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().text();
  }
}

// A symlink inside natives that carries an entry's name must be replaced by a regular file, and
// the file it pointed to keeps its contents.
TEST(NativesExtraction, ReplacesALinkInsteadOfWritingThroughIt) {
  fakes::ScopedTempDir dir;
  fs::path natives = dir.path() / "natives";
  fs::create_directories(natives);
  std::ofstream(dir.path() / "victim") << "keep me";
  fs::create_symlink(dir.path() / "victim", natives / "libx.so");
  fakes::write_zip(dir.path() / "x.jar", {{"libx.so", "native"}});

  auto ok = extract_native_jars({dir.path() / "x.jar"}, natives, kNativesExtractLimits, {});
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(read(dir.path() / "victim"), "keep me");
  EXPECT_FALSE(fs::is_symlink(natives / "libx.so"));
  EXPECT_EQ(read(natives / "libx.so"), "native");
}

// When natives itself is a directory symlink, the rebuild removes the link and creates a real,
// empty directory, leaving the linked folder and its file in place.
TEST(NativesExtraction, RebuildRemovesALinkedFolderWithoutTouchingItsTarget) {
  fakes::ScopedTempDir dir;
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "keep.dll") << "x";
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "natives");
  rebuild_natives_dir(dir.path() / "natives");
  EXPECT_TRUE(fs::is_directory(dir.path() / "natives"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "natives"));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "keep.dll"));
  EXPECT_TRUE(files_in(dir.path() / "natives").empty());
}

// The texts of each way a natives JAR can fail, and which names reach the folder, as written.
TEST(NativesExtraction, ArchiveOutcomesKeepTheirTexts) {
  using fakes::ZipItem;
  using fakes::ZipMethod;
  // Every case recreates n.jar (or leaves it absent) and rebuilds natives, so no case sees files
  // from an earlier one.
  fakes::ScopedTempDir dir;
  const fs::path natives = dir.path() / "natives";
  const std::string good = fakes::build_zip({{.name = "a.so", .data = "native bytes", .method = ZipMethod::Deflate}});
  struct Case {
    std::string_view name;
    std::optional<std::string> bytes;  // none: no such file
    std::string error;                 // "{jar}" and "{natives}" stand for the paths; empty: extracted
    std::set<std::string> files{};
  };
  // Errors about the archive as a whole name the JAR path. Errors while writing an entry, such as
  // the CRC mismatch or the encrypted body, are IO errors naming the output path inside natives.
  // Only the UTF-8-flagged name extracts, keeping its bytes.
  const Case cases[] = {
      {"missing JAR", std::nullopt, "IO error: {jar}: No such file or directory"},
      {"not a ZIP archive", "this is not an archive", "Zip error: {jar}: Unrecognized archive format"},
      {"truncated archive", good.substr(0, good.size() / 2), "Zip error: {jar}: Unrecognized archive format"},
      {"damaged local header",
       fakes::build_zip({{.name = "a.so", .data = "x", .damaged_local_header = true}}),
       "Zip error: {jar}: Damaged Zip archive"},
      {"wrong CRC-32",
       fakes::build_zip({{.name = "a.so", .data = "native bytes", .method = ZipMethod::Deflate, .crc = 1}}),
       "IO error: {natives}/a.so: ZIP bad CRC: 0xe728682c should be 0x1"},
      {"name in GBK", fakes::build_zip({{.name = "\xd6\xd0.so", .data = "x"}}),
       "Zip error: {jar}: entry name is not UTF-8"},
      // Whatever the process locale: under "C" the reader used to drop such a name.
      {"name flagged UTF-8", fakes::build_zip({{.name = "\xc3\xa9.so", .data = "x", .utf8_flag = true}}), "",
       {"\xc3\xa9.so"}},
      {"encrypted native", fakes::build_zip({{.name = "e.so", .data = "x", .encrypted_flag = true}}),
       "IO error: {natives}/e.so: Truncated Zip encrypted body: only 1 bytes available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path jar = dir.path() / "n.jar";
    fs::remove(jar);
    if (c.bytes) fakes::write_bytes(jar, *c.bytes);
    rebuild_natives_dir(natives);
    auto r = extract_native_jars({jar}, natives, kNativesExtractLimits, {});
    std::string expected = c.error;
    // Each placeholder is replaced at its first occurrence. For example, "Zip error: {jar}: ..."
    // becomes "Zip error: <dir>/n.jar: ...".
    for (auto [key, value] : {std::pair{"{jar}", jar.string()}, std::pair{"{natives}", natives.string()}}) {
      if (auto at = expected.find(key); at != std::string::npos) expected.replace(at, std::string_view(key).size(), value);
    }
    // An empty expected text marks a case that must extract successfully.
    if (expected.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(files_in(natives), c.files);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), expected);
    }
  }
}

}  // namespace
}  // namespace vornic::launch
