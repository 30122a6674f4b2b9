#pragma once
// Checks that a download is what was asked for. A validator sees the declared length, every
// chunk as it arrives, and gives its verdict at the end; a failure at any step ends the transfer
// before the sink is committed. reset() starts a new attempt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "vornic-core/error.h"
#include "vornic-core/sha.h"

namespace vornic::core {

class Validator {
 public:
  virtual ~Validator() = default;
  virtual void reset() = 0;
  // The length the server declared for the body (not called when it declared none, or when the
  // body is encoded and the declared length is not the body's).
  virtual Result<void> check_declared_length(std::uint64_t) { return {}; }
  virtual Result<void> update(std::span<const std::byte> chunk) = 0;
  virtual Result<void> finish() = 0;
};

// Hashes while the body streams and compares with the expected hex digest, ignoring case.
// Failure (kind Checksum): "SHA1 mismatch: expected {expected}, got {actual}" (SHA256, SHA512).
class DigestValidator final : public Validator {
 public:
  DigestValidator(DigestKind kind, std::string expected_hex);
  void reset() override;
  Result<void> update(std::span<const std::byte> chunk) override;
  Result<void> finish() override;

  const std::string& expected() const { return expected_; }
  // The computed digest after finish(); empty before.
  const std::string& actual() const { return actual_; }

 private:
  DigestKind kind_;
  std::string expected_;
  std::string actual_;
  std::optional<Hasher> hasher_;
};

// Requires exactly `expected` bytes; fails early on a declared length that differs and as soon
// as more bytes arrive. Failure (kind Checksum): "size mismatch: expected N bytes, got M".
class SizeValidator final : public Validator {
 public:
  explicit SizeValidator(std::uint64_t expected) : expected_(expected) {}
  void reset() override { seen_ = 0; }
  Result<void> check_declared_length(std::uint64_t declared) override;
  Result<void> update(std::span<const std::byte> chunk) override;
  Result<void> finish() override;

 private:
  std::uint64_t expected_;
  std::uint64_t seen_ = 0;
};

// Which of a size cap's two checks refused the body.
enum class SizeCapBreach { Declared, Received };

// Refuses a body over `limit` bytes: by the declared length before anything is written, and by
// the bytes received as soon as they pass it. The failure (kind Checksum) carries the caller's
// text, made from the breach and its byte count (the declared length, or the bytes so far).
class SizeCapValidator final : public Validator {
 public:
  using Message = std::function<std::string(SizeCapBreach, std::uint64_t bytes)>;
  SizeCapValidator(std::uint64_t limit, Message message) : limit_(limit), message_(std::move(message)) {}
  void reset() override;
  Result<void> check_declared_length(std::uint64_t declared) override;
  Result<void> update(std::span<const std::byte> chunk) override;
  Result<void> finish() override { return {}; }

  // The check that refused this attempt's body; none before a refusal and after reset().
  const std::optional<SizeCapBreach>& breach() const { return breach_; }

 private:
  Result<void> refuse(SizeCapBreach breach, std::uint64_t bytes);

  std::uint64_t limit_;
  Message message_;
  std::uint64_t seen_ = 0;
  std::optional<SizeCapBreach> breach_;
};

}  // namespace vornic::core
