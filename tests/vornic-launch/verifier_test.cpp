#include "vornic-launch/installer/verifier.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/sha.h"

namespace vornic::launch {
namespace {

namespace fs = std::filesystem;

TEST(Verifier, DecidesPerFileAndDeletesWhatFailsItsCheck) {
  fakes::ScopedTempDir dir;
  const std::string content = "hello natives";
  const std::string sha = core::sha_hex(core::DigestKind::Sha1, content);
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
    fs::path p = dir.path() / ("f" + std::to_string(i));
    if (cases[i].present) std::ofstream(p, std::ios::binary) << content;
    files.push_back({p, cases[i].sha1, cases[i].size});
  }
  std::vector<bool> answer = files_needing_download(files, {});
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
  std::vector<ExpectedFile> files{{dir.path() / "d", std::string(40, 'a'), 1}};
  EXPECT_EQ(files_needing_download(files, {}), std::vector<bool>{true});
  EXPECT_TRUE(fs::is_directory(dir.path() / "d" / "inner"));
}

TEST(Verifier, ManyFilesGiveTheSameAnswersAsOneByOne) {
  fakes::ScopedTempDir dir;
  std::vector<ExpectedFile> files;
  std::vector<bool> expected;
  for (int i = 0; i < 500; ++i) {
    std::string body = "object " + std::to_string(i);
    fs::path p = dir.path() / std::to_string(i);
    std::ofstream(p, std::ios::binary) << body;
    bool damaged = i % 7 == 0;
    files.push_back({p, core::sha_hex(core::DigestKind::Sha1, damaged ? body + "x" : body), body.size()});
    expected.push_back(damaged);
  }
  EXPECT_EQ(files_needing_download(files, {}), expected);
}

}  // namespace
}  // namespace vornic::launch
