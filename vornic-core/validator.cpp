#include "vornic-core/validator.h"

#include <fmt/format.h>

namespace vornic::core {

namespace {

std::string_view compact_name(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1: return "SHA1";
    case DigestKind::Sha256: return "SHA256";
    case DigestKind::Sha512: return "SHA512";
  }
  return "digest";
}

}  // namespace

DigestValidator::DigestValidator(DigestKind kind, std::string expected_hex)
    : kind_(kind), expected_(std::move(expected_hex)) {
  reset();
}

void DigestValidator::reset() {
  hasher_.emplace(kind_);
  actual_.clear();
}

Result<void> DigestValidator::update(std::span<const std::byte> chunk) {
  hasher_->update(chunk);
  return {};
}

Result<void> DigestValidator::finish() {
  actual_ = hasher_->hex();
  hasher_.emplace(kind_);
  if (digest_equals(actual_, expected_)) return {};
  return fail(ErrorKind::Checksum,
              fmt::format("{} mismatch: expected {}, got {}", compact_name(kind_), expected_, actual_));
}

Result<void> SizeValidator::check_declared_length(std::uint64_t declared) {
  if (declared == expected_) return {};
  return fail(ErrorKind::Checksum,
              fmt::format("size mismatch: expected {} bytes, got {}", expected_, declared));
}

Result<void> SizeValidator::update(std::span<const std::byte> chunk) {
  seen_ += chunk.size();
  if (seen_ <= expected_) return {};
  return fail(ErrorKind::Checksum,
              fmt::format("size mismatch: expected {} bytes, got more than that", expected_));
}

Result<void> SizeValidator::finish() {
  if (seen_ == expected_) return {};
  return fail(ErrorKind::Checksum, fmt::format("size mismatch: expected {} bytes, got {}", expected_, seen_));
}

void SizeCapValidator::reset() {
  seen_ = 0;
  breach_.reset();
}

Result<void> SizeCapValidator::check_declared_length(std::uint64_t declared) {
  if (declared <= limit_) return {};
  return refuse(SizeCapBreach::Declared, declared);
}

Result<void> SizeCapValidator::update(std::span<const std::byte> chunk) {
  seen_ += chunk.size();
  if (seen_ <= limit_) return {};
  return refuse(SizeCapBreach::Received, seen_);
}

Result<void> SizeCapValidator::refuse(SizeCapBreach breach, std::uint64_t bytes) {
  breach_ = breach;
  return fail(ErrorKind::Checksum, message_(breach, bytes));
}

}  // namespace vornic::core
