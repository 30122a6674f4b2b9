/*
 * Tests FileChecks, which decides for each ExpectedFile (destination, optional SHA-1, optional
 * size) whether it must be downloaded, deleting a file that fails a digest or size check. A
 * FileChecks is built with a thread count and a stop token, and add() hands it one or more lists
 * of pointers. finish() then returns one bool per file in the order added. The cases cover digest
 * and size combinations, entries that are not plain files, lists added in sequence, a stop
 * requested early, and a checker dropped without finish().
 */
#include "vornic-launch/installer/verifier.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

// The answers for one list, checked as the installer checks its plan: one thread per file at most.
std::vector<bool> checked(const std::vector<ExpectedFile>& files) {
  // add() takes pointers, so the files must outlive finish(); here they live for the whole call.
  std::vector<const ExpectedFile*> each;
  for (const ExpectedFile& f : files) each.push_back(&f);
  // At most one thread per file, and a default stop token that never fires.
  FileChecks checks(files.size(), {});
  checks.add(each);
  return checks.finish();
}

TEST(Verifier, DecidesPerFileAndDeletesWhatFailsItsCheck) {
  fakes::ScopedTempDir dir;
  const std::string content = "hello natives";
  const std::string sha = core::sha_hex(core::DigestKind::Sha1, content);
  // An upper-cased digest shows that hex case is ignored in the comparison.
  std::string upper = sha;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  struct Case {
    std::string_view name;
    bool present;
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    bool download;
    bool kept;  // whether the file is still there afterwards
  };
  // A given digest must match and a given size must match too; with no digest, the size alone
  // decides. With neither, a download is asked for yet the file is not deleted.
  const Case cases[] = {
      {"missing", false, sha, content.size(), true, false},
      {"matching digest", true, sha, content.size(), false, true},
      {"matching digest given in upper case", true, upper, std::nullopt, false, true},
      {"wrong digest", true, std::string(40, 'a'), std::nullopt, true, false},
      {"right digest, wrong size", true, sha, 3, true, false},
      {"no digest, right size", true, std::nullopt, content.size(), false, true},
      {"no digest, wrong size (a cut-off download)", true, std::nullopt, content.size() + 5, true, false},
      {"neither digest nor size", true, std::nullopt, std::nullopt, true, true},
  };
  std::vector<ExpectedFile> files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Files are named f0, f1 and so on by case index, so answers line up with the table.
    fs::path p = dir.path() / ("f" + std::to_string(i));
    if (cases[i].present) std::ofstream(p, std::ios::binary) << content;
    files.push_back({p, cases[i].sha1, cases[i].size});
  }
  std::vector<bool> answer = checked(files);
  ASSERT_EQ(answer.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(answer[i], cases[i].download);
    EXPECT_EQ(fs::exists(files[i].destination), cases[i].kept);
  }
}

TEST(Verifier, ADirectoryInPlaceOfAFileNeedsDownloadAndIsNotRemoved) {
  fakes::ScopedTempDir dir;
  fs::create_directories(dir.path() / "d" / "inner");
  // The directory stands where a file with a digest and size 1 is expected.
  std::vector<ExpectedFile> files{{dir.path() / "d", std::string(40, 'a'), 1}};
  EXPECT_EQ(checked(files), std::vector<bool>{true});
  // Unlike a plain file that fails its check, the directory and its contents are not deleted.
  EXPECT_TRUE(fs::is_directory(dir.path() / "d" / "inner"));
}

TEST(Verifier, EntriesThatAreNotPlainFilesNeitherHangTheCheckNorAreRemoved) {
  fakes::ScopedTempDir dir;
  const std::string content = "object body";
  const std::string sha = core::sha_hex(core::DigestKind::Sha1, content);
  fakes::write_file(dir / "intact", content);
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> make;
    bool download;
  };
  // A FIFO must not block, a directory or dangling link needs a download, and a link to an intact
  // file is judged by its target's bytes.
  const Case cases[] = {
      // Opening a FIFO for reading waits for a writer unless the check takes care.
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true},
      {"directory", [](const fs::path& p) { fs::create_directories(p / "inner"); }, true},
      {"dangling_link", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); }, true},
      {"link_to_an_intact_file", [&](const fs::path& p) { fs::create_symlink(dir / "intact", p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / std::string(c.name);
    c.make(p);
    std::vector<ExpectedFile> files{{p, sha, content.size()}};
    EXPECT_EQ(checked(files), std::vector<bool>{c.download});
    // symlink_status does not follow links, so this sees the entry itself, a dangling link
    // included.
    EXPECT_TRUE(fs::symlink_status(p).type() != fs::file_type::not_found) << "left in place";
  }
  // The link case reads its target without changing it.
  EXPECT_EQ(fakes::read_file(dir / "intact"), content);
}

// Lists handed in one after another (some while the first is being checked) answer in the order
// added, each file as if checked alone.
TEST(Verifier, ListsAddedWhileCheckingAnswerInTheOrderAdded) {
  fakes::ScopedTempDir dir;
  std::vector<std::vector<ExpectedFile>> lists(4);
  std::vector<bool> expected;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    // Lists get 40, 80, 0 and 160 files; the empty third list must not shift later answers.
    const int count = l == 2 ? 0 : 40 * static_cast<int>(l + 1);  // an empty list among them
    for (int i = 0; i < count; ++i) {
      std::string body = "list " + std::to_string(l) + " object " + std::to_string(i);
      fs::path p = dir.path() / (std::to_string(l) + "-" + std::to_string(i));
      // Indices 3, 14, 25 and so on are missing, and multiples of 5 are damaged; i=25 is both, and
      // either makes the answer true.
      const bool missing = i % 11 == 3;
      const bool damaged = i % 5 == 0;
      if (!missing) fakes::write_file(p, body);
      // A damaged file keeps its true bytes and size, but its record carries the SHA-1 of
      // body+"x", so only the digest differs.
      lists[l].push_back({p, core::sha_hex(core::DigestKind::Sha1, damaged ? body + "x" : body), body.size()});
      expected.push_back(missing || damaged);
    }
  }
  // Eight threads serve all lists, which are added back to back while earlier ones may still be
  // under check.
  FileChecks checks(8, {});
  for (const auto& list : lists) {
    std::vector<const ExpectedFile*> each;
    for (const ExpectedFile& f : list) each.push_back(&f);
    checks.add(each);
  }
  EXPECT_EQ(checks.finish(), expected);
}

TEST(Verifier, ChecksLeftUnfinishedOrStoppedEndWithoutHanging) {
  fakes::ScopedTempDir dir;
  std::vector<ExpectedFile> files;
  for (int i = 0; i < 200; ++i) {
    fs::path p = dir.path() / std::to_string(i);
    fakes::write_file(p, "body");
    files.push_back({p, core::sha_hex(core::DigestKind::Sha1, "body"), 4});
  }
  std::vector<const ExpectedFile*> each;
  for (const ExpectedFile& f : files) each.push_back(&f);
  {
    // This checker is dropped without finish() being called.
    FileChecks never_finished(8, {});
    never_finished.add(each);
  }  // the threads end once their files are done
  std::stop_source stop;
  // The stop is requested before any list is added, so every check can be cut short.
  FileChecks stopped(8, stop.get_token());
  stop.request_stop();
  stopped.add(each);
  EXPECT_EQ(stopped.finish().size(), files.size());  // meaningless answers, but one per file
  for (const ExpectedFile& f : files) EXPECT_EQ(fakes::read_file(f.destination), "body");  // intact files stay
}

TEST(Verifier, ManyFilesGiveTheSameAnswersAsOneByOne) {
  fakes::ScopedTempDir dir;
  std::vector<ExpectedFile> files;
  std::vector<bool> expected;
  // Every seventh file, starting at i=0, gets a wrong digest; the helper allows up to 500 threads
  // here.
  for (int i = 0; i < 500; ++i) {
    std::string body = "object " + std::to_string(i);
    fs::path p = dir.path() / std::to_string(i);
    std::ofstream(p, std::ios::binary) << body;
    bool damaged = i % 7 == 0;
    files.push_back({p, core::sha_hex(core::DigestKind::Sha1, damaged ? body + "x" : body), body.size()});
    expected.push_back(damaged);
  }
  EXPECT_EQ(checked(files), expected);
}

}  // namespace
}  // namespace vornic::launch
