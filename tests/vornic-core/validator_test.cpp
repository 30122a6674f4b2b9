#include "vornic-core/validator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/fakes/scoped_temp_dir.h"
#include "vornic-core/http_status.h"
#include "vornic-core/retry_policy.h"
#include "vornic-core/sink.h"

namespace vornic::core {
namespace {

std::span<const std::byte> bytes(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

TEST(DigestValidator, ComparesStreamedDigestIgnoringCase) {
  struct Case {
    std::string_view name;
    DigestKind kind;
    std::string expected;
    bool passes;
  };
  const std::string sha1 = sha_hex(DigestKind::Sha1, "hello world");
  std::string upper = sha1;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"sha1_match", DigestKind::Sha1, sha1, true},
      {"sha1_upper_case_expected", DigestKind::Sha1, upper, true},
      {"sha1_one_digit_short", DigestKind::Sha1, sha1.substr(1), false},
      {"sha256_match", DigestKind::Sha256, sha_hex(DigestKind::Sha256, "hello world"), true},
      {"sha512_other_content", DigestKind::Sha512, sha_hex(DigestKind::Sha512, "hello"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DigestValidator v(c.kind, c.expected);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a reset starts the hash afresh
      v.reset();
      ASSERT_TRUE(v.update(bytes("hello ")));
      ASSERT_TRUE(v.update(bytes("world")));
      auto r = v.finish();
      EXPECT_EQ(r.has_value(), c.passes);
      if (!c.passes) {
        EXPECT_EQ(r.error().kind, ErrorKind::Checksum);
        EXPECT_NE(r.error().message.find("expected " + c.expected + ", got " + v.actual()), std::string::npos)
            << r.error().message;
      }
    }
  }
}

TEST(SizeValidator, NeedsExactlyTheExpectedBytes) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> declared;
    std::vector<std::string_view> chunks;
    std::string_view fails_at;  // "declared", "update", "finish" or "" for a pass
  };
  const Case cases[] = {
      {"exact", 5, {"ab", "cde"}, ""},
      {"declared_longer", 6, {}, "declared"},
      {"more_bytes_than_expected", std::nullopt, {"abc", "def"}, "update"},
      {"fewer_bytes", std::nullopt, {"abc"}, "finish"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeValidator v(5);
    std::string_view failed;
    if (c.declared && !v.check_declared_length(*c.declared)) failed = "declared";
    for (auto chunk : c.chunks) {
      if (failed.empty() && !v.update(bytes(chunk))) failed = "update";
    }
    if (failed.empty() && !v.finish()) failed = "finish";
    EXPECT_EQ(failed, c.fails_at);
  }
}

TEST(SizeCapValidator, RefusesBodiesOverTheCapWithTheCallersText) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> declared;
    std::vector<std::string_view> chunks;
    std::string_view message;  // "" for a pass
  };
  const Case cases[] = {
      {"at_the_cap", 5, {"ab", "cde"}, ""},
      {"declared_over_the_cap", 6, {}, "declared 6"},
      {"no_length_and_too_many_bytes", std::nullopt, {"abc", "def"}, "received 6"},
      // the declared length is not believed: the bytes are counted anyway
      {"declared_short_but_long_body", 3, {"abcdef"}, "received 6"},
      {"fewer_bytes_than_the_cap", std::nullopt, {"abc"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeCapValidator v(5, [](SizeCapBreach breach, std::uint64_t n) {
      return fmt::format("{} {}", breach == SizeCapBreach::Declared ? "declared" : "received", n);
    });
    for (int attempt = 0; attempt < 2; ++attempt) {  // a reset forgets the count and the breach
      v.reset();
      EXPECT_FALSE(v.breach());
      Result<void> r;
      if (c.declared) r = v.check_declared_length(*c.declared);
      for (auto chunk : c.chunks) {
        if (r) r = v.update(bytes(chunk));
      }
      if (r) r = v.finish();
      EXPECT_EQ(r ? std::string_view() : std::string_view(r.error().message), c.message);
      if (!r) { EXPECT_EQ(r.error().kind, ErrorKind::Checksum); }
      EXPECT_EQ(v.breach().has_value(), !r);
    }
  }
}

TEST(FileSink, RenamesOnCommitAndLeavesNothingOnAbort) {
  fakes::ScopedTempDir dir;
  fakes::write_file(dir / "lib.jar", "old");
  FileSink first(dir / "lib.jar");
  FileSink second(dir / "lib.jar");
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  EXPECT_NE(first.temp_path(), second.temp_path());
  ASSERT_TRUE(first.write(bytes("new")));
  EXPECT_EQ(fakes::read_file(dir / "lib.jar"), "old") << "the target is untouched until commit";
  second.abort();
  ASSERT_TRUE(first.commit());
  EXPECT_EQ(fakes::read_file(dir / "lib.jar"), "new");
  EXPECT_EQ(fakes::list_files(dir.path()), std::vector<std::string>{"lib.jar"});
}

TEST(FileSink, ABufferLargerThanOneWriteArrivesWhole) {
  fakes::ScopedTempDir dir;
  std::string big(FileSink::kBufferSize * 2 + 17, 'z');
  FileSink sink(dir / "a" / "b" / "big.bin");
  ASSERT_TRUE(sink.open());
  ASSERT_TRUE(sink.write(bytes(std::string_view(big).substr(0, 10))));
  ASSERT_TRUE(sink.write(bytes(std::string_view(big).substr(10))));
  ASSERT_TRUE(sink.commit());
  EXPECT_EQ(fakes::read_file(dir / "a" / "b" / "big.bin"), big);
}

TEST(FileSink, HoldsBufferMemoryOnlyWhileATransferRuns) {
  // A batch keeps thousands of finished sinks; none of them may keep its buffer.
  struct Case {
    std::string_view name;
    std::size_t body;  // bytes written in small chunks
    bool commits;      // else aborts
  };
  const Case cases[] = {
      {"committed_small_file", 100, true},
      {"aborted_small_file", 100, false},
      {"committed_after_a_flush_of_a_full_buffer", FileSink::kBufferSize + 10, true},
      {"aborted_after_a_flush_of_a_full_buffer", FileSink::kBufferSize + 10, false},
      {"committed_empty_body", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedTempDir dir;
    FileSink sink(dir / "f.bin");
    ASSERT_TRUE(sink.open());
    EXPECT_EQ(sink.buffer_capacity(), 0u) << "an open sink has nothing to hold yet";
    const std::string chunk(10, 'x');
    for (std::size_t written = 0; written < c.body; written += chunk.size()) ASSERT_TRUE(sink.write(bytes(chunk)));
    if (c.body > 0) {
      EXPECT_GT(sink.buffer_capacity(), 0u);
      EXPECT_LE(sink.buffer_capacity(), FileSink::kBufferSize);
    }
    if (c.body > 0 && c.body < 1000) {
      EXPECT_LT(sink.buffer_capacity(), 4096u) << "a small file costs a small buffer";
    }
    if (c.commits) {
      ASSERT_TRUE(sink.commit());
      EXPECT_EQ(std::filesystem::file_size(dir / "f.bin"), (c.body + 9) / 10 * 10);
    } else {
      sink.abort();
      EXPECT_TRUE(fakes::list_files(dir.path()).empty());
    }
    EXPECT_EQ(sink.buffer_capacity(), 0u);
  }
}

TEST(FileSink, ALargeChunkIsWrittenWithoutBuffering) {
  fakes::ScopedTempDir dir;
  const std::string small(10, 'a');
  const std::string big(FileSink::kBufferSize, 'b');
  FileSink sink(dir / "f.bin");
  ASSERT_TRUE(sink.open());
  ASSERT_TRUE(sink.write(bytes(small)));
  ASSERT_TRUE(sink.write(bytes(big)));  // flushes the small one first, then goes straight through
  EXPECT_EQ(std::filesystem::file_size(sink.temp_path()), small.size() + big.size());
  EXPECT_LT(sink.buffer_capacity(), FileSink::kBufferSize);
  ASSERT_TRUE(sink.commit());
  EXPECT_EQ(fakes::read_file(dir / "f.bin"), small + big);
}

TEST(HttpStatus, ReadsAsCodeAndReasonPhrase) {
  const std::pair<long, std::string_view> cases[] = {
      {200, "200 OK"}, {404, "404 Not Found"}, {503, "503 Service Unavailable"},
      {418, "418 I'm a teapot"}, {599, "599 <unknown status code>"},  // no standard phrase
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
}

TEST(RetryPolicy, PausesDoubleAfterEachFailedAttempt) {
  RetryPolicy p{3, std::chrono::milliseconds(20)};
  EXPECT_EQ(backoff_delay(p, 1), std::chrono::milliseconds(20));
  EXPECT_EQ(backoff_delay(p, 2), std::chrono::milliseconds(40));
  EXPECT_EQ(backoff_delay(p, 3), std::chrono::milliseconds(80));
}

}  // namespace
}  // namespace vornic::core
