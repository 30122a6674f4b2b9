/*
 * Downloads one pack archive through the core download loop. The URL is first checked against the
 * download policy, then the body streams into a temporary file beside the target. Three validators
 * run over the body: one records the declared length, one enforces the size cap and one checks the
 * optional SHA-256. The sink and the length probe share the function's local length by reference,
 * so the start and progress events carry whatever length the headers declared. The sink's own
 * failures are recorded and take precedence over the core error when the result is mapped to the
 * pack's error kinds and wording.
 */
#include "vornic-packs/archive_download.h"

#include <cctype>
#include <cerrno>

#include <fmt/format.h>

#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
#include "vornic-core/text.h"
#include "vornic-core/transfer_detail.h"
#include "vornic-core/url_policy.h"
#include "vornic-core/validator.h"
#include "vornic-packs/internal/digest_text.h"
#include "vornic-packs/progress.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// The expected digest is the caller's text: its first kibibyte at most.
std::string sha256_mismatch(const std::string& expected, const std::string& actual) {
  return fmt::format("SHA256 校验失败，期望 {}，实际 {}", core::leading_text(expected), actual);
}

// The archive's size cap, by declared length and by bytes received.
core::SizeCapValidator archive_size_cap() {
  // Declared covers a Content-Length already above the cap; the other breach covers a body that
  // grows past it.
  return core::SizeCapValidator(kPackArchiveSizeCap, [](core::SizeCapBreach breach, std::uint64_t bytes) {
    if (breach == core::SizeCapBreach::Declared) {
      return fmt::format("Download is too large: {} > {}", bytes, kPackArchiveSizeCap);
    }
    return fmt::format("Download exceeded size limit: {} > {}", bytes, kPackArchiveSizeCap);
  });
}

// The optional digest, checked while the body streams, with the pack's wording.
class ArchiveDigest final : public core::Validator {
 public:
  explicit ArchiveDigest(std::string expected) : expected_(std::move(expected)) {}
  void reset() override { hasher_.emplace(core::DigestKind::Sha256); }
  core::Result<void> update(std::span<const std::byte> chunk) override {
    // With no expected digest nothing is hashed and finish passes. hasher_ exists only after
    // reset, so reset must come before update and finish.
    if (!expected_.empty()) hasher_->update(chunk);
    return {};
  }
  core::Result<void> finish() override {
    if (expected_.empty()) return {};
    std::string actual = hasher_->hex();
    // Compared as exact text, so the expected value must already be in the hasher's hex form;
    // download_pack_file passes it through normalized_digest first.
    if (actual != expected_) return core::fail(core::ErrorKind::Checksum, sha256_mismatch(expected_, actual));
    return {};
  }

 private:
  std::string expected_;
  std::optional<core::Hasher> hasher_;
};

// The temporary file with this download's wording, sending the start and throttled events.
class ArchiveSink final : public core::Sink {
 public:
  ArchiveSink(ProgressSink& events, const PackFileDownload& d, const std::optional<std::uint64_t>& length)
      : events_(events), d_(d), length_(length), file_(d.target) {}

  core::Result<void> open() override {
    // The count restarts at zero on every open. The start event goes out before the file is
    // created, so a failed send ends things before any file exists.
    count_ = 0;
    auto start = d_.texts.payload("downloading", 0, length_, d_.band_start, fmt::format("开始下载{}", d_.label));
    if (auto sent = emit_modpack_download_progress(events_, start); !sent) return own(sent.error().message);
    if (auto r = file_.open(); !r) return own(fmt::format("创建下载文件失败: {}", r.error().message));
    throttle_ = ProgressThrottle::starting_at(std::chrono::steady_clock::now());
    return {};
  }
  core::Result<void> write(std::span<const std::byte> chunk) override {
    if (auto r = file_.write(chunk); !r) return own(fmt::format("写入下载文件失败: {}", r.error().message));
    count_ += chunk.size();
    // The received share is mapped into the caller's band, so this download moves the bar only
    // between band_start and band_end.
    std::uint8_t percent = percent_of(count_, length_);
    std::uint8_t progress = band_progress(d_.band_start, d_.band_end, percent);
    if (should_emit_progress(throttle_, progress, false, std::chrono::steady_clock::now())) {
      auto e = d_.texts.payload("downloading", count_, length_, progress, fmt::format("正在下载{}", d_.label));
      if (auto sent = emit_modpack_download_progress(events_, e); !sent) return own(sent.error().message);
    }
    return {};
  }
  core::Result<void> commit() override {
    if (auto r = file_.flush(); !r) {
      // A flush failure discards the temporary file, so nothing half-written is moved into place.
      file_.abort();
      return own(fmt::format("刷新下载文件失败: {}", r.error().message));
    }
    if (auto r = file_.commit(); !r) return own(fmt::format("创建下载文件失败: {}", r.error().message));
    return {};
  }
  void abort() noexcept override { file_.abort(); }

  const std::optional<std::string>& own_error() const { return own_; }
  std::uint64_t count() const { return count_; }

 private:
  core::Result<void> own(std::string text) {
    // Kept so download_pack_file can report the sink's text as Io even when core reports the
    // failure under another kind.
    own_ = text;
    return core::fail(core::ErrorKind::Io, std::move(text));
  }

  ProgressSink& events_;
  const PackFileDownload& d_;
  const std::optional<std::uint64_t>& length_;
  core::FileSink file_;
  std::uint64_t count_ = 0;
  ProgressThrottle throttle_;
  std::optional<std::string> own_;
};

// Records the declared length as soon as the headers arrive (the start event carries it).
class LengthProbe final : public core::Validator {
 public:
  explicit LengthProbe(std::optional<std::uint64_t>& length) : length_(length) {}
  // Cleared so no value from before a reset survives into an answer that declares no length.
  void reset() override { length_.reset(); }
  core::Result<void> check_declared_length(std::uint64_t n) override {
    length_ = n;
    return {};
  }
  core::Result<void> update(std::span<const std::byte>) override { return {}; }
  core::Result<void> finish() override { return {}; }

 private:
  std::optional<std::uint64_t>& length_;
};

}  // namespace

Result<std::optional<std::uint64_t>> download_pack_file(const core::HttpClient& client, ProgressSink& events,
                                                        const PackFileDownload& d, std::stop_token stop) {
  auto checked = core::validate_download_url(d.url);
  if (!checked) return fail(ErrorKind::Policy, checked.error().message);
  // Identity encoding keeps the body byte for byte the stored file, so the declared length, the
  // byte count and the digest all describe the same bytes.
  core::Request request{checked->href(), {{"Accept-Encoding", "identity"}}};
  std::optional<std::uint64_t> length;
  core::TransferReport report;
  ArchiveSink sink(events, d, length);
  LengthProbe probe(length);
  core::SizeCapValidator cap = archive_size_cap();
  ArchiveDigest digest(internal::normalized_digest(d.expected_sha256.value_or("")));
  core::Validator* validators[] = {&probe, &cap, &digest};
  auto done = core::download(client, request, sink, validators, stop, &report);
  if (!done) {
    // Checked first because a sink failure reaches here as some core error, and the sink's own
    // text is the one to report.
    if (sink.own_error()) return fail(ErrorKind::Io, *sink.own_error());
    const core::Error& e = done.error();
    switch (e.kind) {
      case core::ErrorKind::Policy: return fail(ErrorKind::Policy, e.message);
      case core::ErrorKind::HttpStatus:
        return fail(ErrorKind::HttpStatus,
                    fmt::format("下载请求失败，HTTP 状态码: {}", core::status_text(report.status)));
      case core::ErrorKind::Checksum: return fail(ErrorKind::Checksum, e.message);
      case core::ErrorKind::Cancelled: return fail(ErrorKind::Cancelled, e.message);
      default: break;
    }
    std::string detail = core::transfer_failure_detail(e, request.url);
    // body_started separates a failure after body data began arriving from one before any body
    // arrived.
    if (report.body_started) return fail(ErrorKind::Network, fmt::format("接收下载数据失败: {}", detail));
    return fail(ErrorKind::Network, fmt::format("请求下载地址失败: {}", detail));
  }
  // Sent only after the file is committed, so if this event fails the file stays in place while an
  // error is returned.
  auto end = d.texts.payload("downloading", sink.count(), length, d.band_end, fmt::format("{} 下载完成", d.label));
  if (auto sent = emit_modpack_download_progress(events, end); !sent) return tl::unexpected(sent.error());
  // Returns the declared length, not the bytes counted; none when no Content-Length came.
  return length;
}

}  // namespace vornic::packs
