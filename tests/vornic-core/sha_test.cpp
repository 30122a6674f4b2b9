/*
 * Tests the digest helpers. They cover one-shot and chunked hashing of strings, hashing a file by
 * path, and hashing an open descriptor through a buffer the caller supplies. They also cover
 * checking a file against an expected hex digest and case-insensitive comparison of digests.
 * Failures come back either as an Io error with a message or as a FileHashError that records the
 * failing step and the errno. POSIX calls create the descriptors, the links, the folder and the
 * pipe used as cases.
 */
#include "vornic-core/sha.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core {
namespace {

TEST(Sha, KnownDigestsOfAbc) {
  struct Case {
    std::string_view name;
    DigestKind kind;
    std::string_view hex;
  };
  const Case cases[] = {
      {"SHA-1", DigestKind::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA-256", DigestKind::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA-512", DigestKind::Sha512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sha_hex(c.kind, "abc"), c.hex);
    // digest_hex_length gives the exact number of hex characters a digest of that kind has, 40 for
    // SHA-1.
    EXPECT_EQ(sha_hex(c.kind, "abc").size(), digest_hex_length(c.kind));
    Hasher h(c.kind);  // chunked input gives the same digest
    h.update("a");
    h.update("bc");
    EXPECT_EQ(h.hex(), c.hex);
  }
}

TEST(Sha, FileDigestMatchesMemoryAndMissingFileIsIoError) {
  auto dir = std::filesystem::temp_directory_path() / "quenvar-sha-test";
  std::filesystem::create_directories(dir);
  std::string big(300000, 'x');
  std::ofstream(dir / "f") << big;
  // The file's digest must equal the digest of the same 300000 bytes hashed in memory.
  EXPECT_EQ(sha_hex_file(DigestKind::Sha1, dir / "f").value(), sha_hex(DigestKind::Sha1, big));
  auto missing = sha_hex_file(DigestKind::Sha1, dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);
  std::filesystem::remove_all(dir);
}

TEST(Sha, DescriptorDigestReadsToTheEndThroughAnyBuffer) {
  fakes::ScopedTempDir dir;
  // The descriptor is read through a 64-byte buffer, so the sizes fall just below, on and just
  // past one buffer, and across several reads.
  constexpr std::size_t kBuffer = 64;
  struct Case {
    std::string_view name;
    std::size_t size;
    std::size_t skip;  // bytes already read from the descriptor: hashing starts there
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"one_byte", 1, 0},
      {"one_short_of_the_buffer", kBuffer - 1, 0},
      {"exactly_the_buffer", kBuffer, 0},
      {"one_past_the_buffer", kBuffer + 1, 0},
      {"many_buffers", 5 * kBuffer + 7, 0},
      {"from_an_offset", 3 * kBuffer, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    // With 5*64+7 = 327 bytes the data fills five buffers and part of a sixth.
    for (std::size_t i = 0; i < c.size; ++i) body.push_back(static_cast<char>('a' + i % 26));
    fakes::write_file(dir / "f", body);
    const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The offset is moved before the call to check that hashing starts at the descriptor's current
    // position rather than rewinding. With skip 10 of 192 bytes, only the last 182 are hashed.
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(c.skip), SEEK_SET), static_cast<off_t>(c.skip));
    std::array<std::byte, kBuffer> buffer{};
    // The path only names the file in error messages, and the test closes the descriptor itself
    // after the call.
    auto digest = sha_hex_fd(DigestKind::Sha1, fd, buffer, (dir / "f").native());
    ::close(fd);
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, sha_hex(DigestKind::Sha1, std::string_view(body).substr(c.skip)));
  }
}

TEST(Sha, AnUnreadableDescriptorIsAnIoErrorNamingThePath) {
  fakes::ScopedTempDir dir;
  fakes::write_file(dir / "f", "abc");
  const int fd = ::open((dir / "f").c_str(), O_WRONLY | O_CLOEXEC);  // open, but not for reading
  ASSERT_GE(fd, 0);
  std::array<std::byte, 16> buffer{};
  auto digest = sha_hex_fd(DigestKind::Sha1, fd, buffer, (dir / "f").native());
  ::close(fd);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().kind, ErrorKind::Io);
  // A read failure is reported as "cannot read" followed by the path that was passed in.
  EXPECT_EQ(digest.error().message, "cannot read " + (dir / "f").string());
}

TEST(Sha, AFileVerifiesFalseOnAMismatchAndFailsOnlyWhenItCannotBeRead) {
  fakes::ScopedTempDir dir;
  fakes::write_file(dir / "f", "abc");
  const std::string digest = "a9993e364706816aba3e25717850c26c9cd0d89d";
  std::string upper = digest;
  // The expected digest is upper-cased to show that verify_file_digest ignores letter case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string_view name;
    std::filesystem::path path;
    std::string expected;
    std::optional<bool> result;  // nullopt: the file cannot be opened
  };
  const Case cases[] = {
      {"lower_case", dir / "f", digest, true},
      {"upper_case_expected", dir / "f", upper, true},
      {"thirty_nine_characters", dir / "f", digest.substr(0, 39), false},
      {"missing_file", dir / "nope", digest, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A mismatch, even a 39-character expected value, is a successful false. Only a file that
    // cannot be opened makes the result an error, carrying the Open step and ENOENT.
    auto r = verify_file_digest(DigestKind::Sha1, c.path, c.expected);
    if (c.result) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, *c.result);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().step, FileHashError::Step::Open);
      EXPECT_EQ(r.error().error_number, ENOENT);
      EXPECT_EQ(r.error().reason(), "No such file or directory");
    }
  }
  // A folder opens but cannot be read: the step says which.
  auto folder = hash_file(DigestKind::Sha1, dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().step, FileHashError::Step::Read);
  EXPECT_EQ(folder.error().error_number, EISDIR);
}

// hash_plain_file takes only a regular file named directly. A link is refused with NotPlainFile
// even when it points at a plain file, as are a dangling link, a folder and a pipe. Only a missing
// path fails at Open.
TEST(Sha, APlainFileDigestReadsOnlyAPlainFileAndNeverFollowsALink) {
  fakes::ScopedTempDir dir;
  fakes::write_file(dir / "f", "abc");
  std::filesystem::create_symlink(dir / "f", dir / "link");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  std::filesystem::create_directory(dir / "folder");
  // A pipe no one writes to: opening it for reading must not wait for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  using Step = FileHashError::Step;
  struct Case {
    std::string_view name;
    std::filesystem::path path;
    std::optional<Step> failure;  // nullopt: the digest of "abc"
  };
  const Case cases[] = {
      {"plain_file", dir / "f", std::nullopt},
      {"link_to_a_plain_file", dir / "link", Step::NotPlainFile},
      {"dangling_link", dir / "dangling", Step::NotPlainFile},
      {"folder", dir / "folder", Step::NotPlainFile},
      {"pipe", dir / "pipe", Step::NotPlainFile},
      {"missing", dir / "nope", Step::Open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto digest = hash_plain_file(DigestKind::Sha1, c.path);
    if (!c.failure) {
      ASSERT_TRUE(digest);
      EXPECT_EQ(*digest, sha_hex(DigestKind::Sha1, "abc"));
    } else {
      ASSERT_FALSE(digest);
      EXPECT_EQ(digest.error().step, *c.failure);
    }
  }
  // Following the link reads the file it names.
  EXPECT_EQ(hash_file(DigestKind::Sha1, dir / "link").value(), sha_hex(DigestKind::Sha1, "abc"));
}

// digest_equals folds ASCII case only and needs equal lengths. is_hex_digest needs exactly the
// given count of hex characters, so the 16-character path fails on its characters, not its length.
TEST(Sha, ComparisonIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(digest_equals("ABCdef", "abcDEF"));
  EXPECT_FALSE(digest_equals("abc", "abcd"));
  EXPECT_FALSE(digest_equals("abc", "abd"));
  EXPECT_TRUE(is_hex_digest("0123456789abcdefABCDEF0123456789abcdef01", 40));
  EXPECT_FALSE(is_hex_digest("0123456789abcdefABCDEF0123456789abcdef0g", 40));
  EXPECT_FALSE(is_hex_digest("../../etc/passwd", 16));
}

}  // namespace
}  // namespace vornic::core
