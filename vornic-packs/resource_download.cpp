/*
 * Downloads the files of a pack. run_pack_downloads spreads the tasks over up to
 * kPackDownloadSlots threads, which pull indices from one atomic counter and each call
 * download_pack_resource. That call reuses a file already in place when its digest matches.
 * Otherwise it tries each download URL in turn through core::download, with a ResourceSink writing
 * a temporary file and a ResourceValidator checking size and digest. All of them update the shared
 * ResourceDownloadProgress under its mutex and send events outside the lock; download_and_collect
 * then turns per-task outcomes into failure records and written paths.
 */
#include "vornic-packs/resource_download.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
#include "vornic-core/transfer_detail.h"
#include "vornic-core/url_policy.h"
#include "vornic-core/validator.h"
#include "vornic-packs/internal/digest_text.h"
#include "vornic-packs/internal/no_follow_walk.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// With empty hex the kind is irrelevant: nothing is hashed or compared.
struct ExpectedDigest {
  core::DigestKind kind = core::DigestKind::Sha512;
  std::string hex;  // empty: nothing to check
};

// The pack's SHA-512, else its SHA-1 (some packs and the CurseForge API give only that).
ExpectedDigest expected_digest(const MrpackFile& file) {
  if (auto h = file.hash("sha512")) {
    std::string hex = internal::normalized_digest(*h);
    // A sha512 entry that normalizes to empty falls through to sha1 instead of disabling the
    // check.
    if (!hex.empty()) return {core::DigestKind::Sha512, hex};
  }
  // The sha1 text is not tested for emptiness here; if it normalizes to empty, the file is
  // accepted unchecked.
  if (auto h = file.hash("sha1")) return {core::DigestKind::Sha1, internal::normalized_digest(*h)};
  return {};
}

std::string_view algorithm_label(core::DigestKind kind) {
  return kind == core::DigestKind::Sha1 ? "SHA1" : kind == core::DigestKind::Sha256 ? "SHA256" : "SHA512";
}

// Whether the file on disk is the pack's, with the pack's wording for a file that cannot be read.
Result<bool> matches_pack_digest(const fs::path& path, core::DigestKind kind, std::string_view expected) {
  std::string want = internal::normalized_digest(expected);
  // An expected digest that normalizes to empty counts as a match without reading the file.
  if (want.empty()) return true;
  auto same = core::verify_file_digest(kind, path, want);
  if (same) return *same;
  // A failure at the Read step means the file opened but reading failed, so the text says "读取";
  // any other step says "打开".
  const bool opened = same.error().step == core::FileHashError::Step::Read;
  return fail(ErrorKind::Io, fmt::format("{}文件校验失败: {}", opened ? "读取" : "打开", same.error().reason()));
}

// Checks the digest with the pack's wording, logs a Content-Length that differs from the declared
// size, and caps the bytes written.
class ResourceValidator final : public core::Validator {
 public:
  ResourceValidator(const PackDownloadContext& ctx, const PackFileTask& task, ExpectedDigest digest)
      : ctx_(ctx), task_(task), digest_(std::move(digest)) {}

  // Clears the byte count and builds a fresh hasher of the expected kind, so bytes from an earlier
  // transfer never count.
  void reset() override {
    seen_ = 0;
    hasher_.emplace(digest_.kind);
  }
  core::Result<void> check_declared_length(std::uint64_t length) override {
    const auto& size = task_.file.file_size;
    // A differing Content-Length is only logged, unless size_is_exact, when it fails the transfer.
    if (size && *size != length) {
      if (ctx_.log) {
        ctx_.log(fmt::format("[MRPACK] Content-Length mismatch for {}: expected {}, got {}", task_.file.path,
                             *size, length));
      }
      if (task_.size_is_exact) return size_error(length);
    }
    return {};
  }
  core::Result<void> update(std::span<const std::byte> chunk) override {
    // Tests seen_ + chunk against the cap without overflow; the min keeps the subtraction from
    // wrapping when one chunk alone exceeds the cap.
    if (seen_ > kPackFileSizeCap - std::min<std::uint64_t>(kPackFileSizeCap, chunk.size())) {
      return core::fail(core::ErrorKind::Checksum,
                        fmt::format("Download exceeded size limit: {} > {}", seen_ + chunk.size(), kPackFileSizeCap));
    }
    seen_ += chunk.size();
    // Failing as soon as the count passes the declared size stops an oversize body early rather
    // than at finish.
    if (task_.size_is_exact && task_.file.file_size && seen_ > *task_.file.file_size) return size_error(seen_);
    if (!digest_.hex.empty()) hasher_->update(chunk);
    return {};
  }
  core::Result<void> finish() override {
    // Exact sizes are checked again at the end to catch a body shorter than declared.
    if (task_.size_is_exact && task_.file.file_size && seen_ != *task_.file.file_size) return size_error(seen_);
    if (digest_.hex.empty()) return {};
    std::string actual = hasher_->hex();
    // The comparison is exact text: expected comes from normalized_digest and actual from the
    // hasher's hex.
    if (actual == digest_.hex) return {};
    return core::fail(core::ErrorKind::Checksum,
                      fmt::format("{} {} 校验失败，期望 {}，实际 {}", task_.file.path,
                                  algorithm_label(digest_.kind), digest_.hex, actual));
  }

 private:
  core::Result<void> size_error(std::uint64_t actual) const {
    return core::fail(core::ErrorKind::Checksum, fmt::format("{} 大小校验失败，期望 {}，实际 {}", task_.file.path,
                                                             *task_.file.file_size, actual));
  }

  const PackDownloadContext& ctx_;
  const PackFileTask& task_;
  ExpectedDigest digest_;
  std::uint64_t seen_ = 0;
  std::optional<core::Hasher> hasher_;
};

// The temporary file of one attempt, with the pack's wording for its failures and the progress
// events of the bytes it takes.
class ResourceSink final : public core::Sink {
 public:
  ResourceSink(PackDownloadContext& ctx, const PackFileTask& task) : ctx_(ctx), task_(task), file_(task.place()) {}

  // Clears the per-attempt state so nothing from an earlier open carries over; a file that cannot
  // be created ends the whole download, not just this URL.
  core::Result<void> open() override {
    written_ = 0;
    own_.reset();
    ends_download_ = false;
    if (auto r = file_.open(); !r) return own_error(fmt::format("创建资源文件失败: {}", r.error().message), true);
    return {};
  }
  core::Result<void> write(std::span<const std::byte> chunk) override {
    if (auto r = file_.write(chunk); !r) return own_error(fmt::format("写入资源文件失败: {}", r.error().message));
    written_ += chunk.size();  // capped far below overflow by the validator
    std::optional<DownloadProgressPayload> event;
    {
      std::lock_guard lock(ctx_.progress.mutex);
      // Shown bytes are finished files plus this attempt's bytes, e.g. 6 MB done plus 1 MB written
      // of 20 MB is 35%, then mapped into the band.
      std::uint64_t shown = saturating_add(ctx_.progress.downloaded, written_);
      std::uint8_t percent = percent_of(shown, ctx_.progress.total);
      std::uint8_t overall = band_progress(ctx_.progress.band_start, ctx_.progress.band_end, percent);
      // Not forced, so an unchanged percent within 120 ms drops the event.
      if (should_emit_progress(ctx_.progress.throttle, percent, false, std::chrono::steady_clock::now())) {
        event = ctx_.texts.payload("downloading", shown, ctx_.progress.total, overall,
                                   fmt::format("正在下载资源 {}", task_.file.path));
      }
    }
    // The event is sent after the lock is released, so a slow sink does not hold up other
    // downloads' writes.
    if (event) {
      if (auto sent = emit_modpack_download_progress(ctx_.events, *event); !sent) {
        // A refused event is the sink's own error but does not end the download, so the next URL
        // is tried.
        return own_error(sent.error().message);
      }
    }
    return {};
  }
  core::Result<void> commit() override {
    if (auto r = file_.flush(); !r) {
      file_.abort();
      return own_error(fmt::format("刷新资源文件失败: {}", r.error().message));
    }
    // before_rename sees the complete temporary file before it replaces the target; a refusal
    // discards the temporary file and stops the remaining URLs.
    if (ctx_.before_rename) {
      if (auto ready = ctx_.before_rename(task_, file_.temp_path()); !ready) {
        file_.abort();
        return own_error(ready.error(), true);
      }
    }
    if (auto r = file_.commit(); !r) return own_error(fmt::format("保存资源文件失败: {}", r.error().message), true);
    // after_rename runs only after a successful commit, so hooks hear of bytes only once they are
    // placed.
    if (ctx_.after_rename) ctx_.after_rename(task_);
    return {};
  }
  void abort() noexcept override { file_.abort(); }

  const std::optional<Error>& own() const { return own_; }
  bool ends_download() const { return ends_download_; }
  std::uint64_t written() const { return written_; }

 private:
  // own_ lets download_pack_resource tell the sink's failures from transfer failures, and ends
  // decides whether the remaining URLs are tried.
  core::Result<void> own_error(std::string text, bool ends = false) {
    own_ = Error{ErrorKind::Io, text};
    ends_download_ = ends;
    return core::fail(core::ErrorKind::Io, std::move(text));
  }

  PackDownloadContext& ctx_;
  const PackFileTask& task_;
  core::FileSink file_;
  std::uint64_t written_ = 0;
  std::optional<Error> own_;
  bool ends_download_ = false;
};

// The pack's wording of a transfer that failed outside the sink.
Error transfer_error(const PackDownloadContext& ctx, const PackFileTask& task, const std::string& url,
                     const std::string& requested, const core::Error& e, const core::TransferReport& report) {
  switch (e.kind) {
    case core::ErrorKind::Policy: return {ErrorKind::Policy, e.message};
    case core::ErrorKind::HttpStatus:
      return {ErrorKind::HttpStatus, fmt::format("资源下载失败 {}: HTTP {}", url, core::status_text(report.status))};
    case core::ErrorKind::Checksum: return {ErrorKind::Checksum, e.message};
    case core::ErrorKind::Cancelled: return {ErrorKind::Cancelled, ctx.closed_text};
    // All other kinds become Network, worded by whether any body had arrived.
    default: break;
  }
  const std::string detail = core::transfer_failure_detail(e, requested);
  if (report.body_started) {
    return {ErrorKind::Network, fmt::format("接收资源数据失败 {} ({}): {}", task.file.path, url, detail)};
  }
  return {ErrorKind::Network, fmt::format("请求资源失败 {}: {}", url, detail)};
}

Result<void> count_finished(PackDownloadContext& ctx, const PackFileTask& task, std::uint64_t written) {
  DownloadProgressPayload event;
  {
    std::lock_guard lock(ctx.progress.mutex);
    // A finished file counts by its declared size when known, so completed files add up to the
    // summed total; otherwise it counts by the bytes written.
    ctx.progress.downloaded = saturating_add(ctx.progress.downloaded, task.file.file_size.value_or(written));
    std::uint8_t percent = percent_of(ctx.progress.downloaded, ctx.progress.total);
    std::uint8_t overall = band_progress(ctx.progress.band_start, ctx.progress.band_end, percent);
    // Forced, so each completed file always emits, and the throttle still records the time and
    // percent.
    should_emit_progress(ctx.progress.throttle, percent, true, std::chrono::steady_clock::now());
    event = ctx.texts.payload("downloading", ctx.progress.downloaded, ctx.progress.total, overall,
                              fmt::format("已下载资源 {}", task.file.path));
  }
  return emit_modpack_download_progress(ctx.events, event);
}

}  // namespace

Result<bool> verify_file_sha512(const fs::path& path, std::string_view expected) {
  return matches_pack_digest(path, core::DigestKind::Sha512, expected);
}

Result<void> download_pack_resource(PackDownloadContext& ctx, const PackFileTask& task) {
  const MrpackFile& file = task.file;
  const fs::path& place = task.place();
  std::error_code ec;
  fs::create_directories(place.parent_path(), ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("创建资源目录失败: {}", ec.message()));

  ExpectedDigest digest = expected_digest(file);
  // symlink_status does not follow links, so even a dangling link at place is inspected before
  // anything is downloaded.
  if (fs::symlink_status(place, ec).type() != fs::file_type::not_found) {
    // Whatever special_file_at reports about what stands there fails this file as UnsafePath with
    // that text.
    if (auto special = internal::special_file_at(place, file.path)) return fail(ErrorKind::UnsafePath, *special);
    if (!digest.hex.empty()) {
      auto same = matches_pack_digest(place, digest.kind, digest.hex);
      if (!same) return tl::unexpected(same.error());
      // A matching file is reused: its declared size (0 if unknown) is added to downloaded, and no
      // event is sent.
      if (*same) {
        {
          std::lock_guard lock(ctx.progress.mutex);
          ctx.progress.downloaded = saturating_add(ctx.progress.downloaded, file.file_size.value_or(0));
        }
        // Found in place, the bytes are placed as surely as if this download had written them.
        if (ctx.after_rename) ctx.after_rename(task);
        return {};
      }
    }
    // What stands there stays until the new file is renamed over it: a process killed meanwhile
    // leaves a file the next update can judge, never a gap it would take for the player's deletion.
  }
  // Checked only after the in-place check, so a file without URLs still succeeds when its bytes
  // are already there.
  if (file.downloads.empty()) return fail(ErrorKind::NotFound, fmt::format("{} 缺少 downloads 地址", file.path));

  std::optional<Error> last;
  // URLs are tried in the pack's order, and only the last failure is reported when all fail.
  for (const std::string& url : file.downloads) {
    if (ctx.stop.stop_requested()) return fail(ErrorKind::Cancelled, ctx.closed_text);
    auto checked = core::validate_download_url(url);
    if (!checked) {
      last = Error{ErrorKind::Policy, checked.error().message};
      continue;
    }
    // identity encoding keeps the body byte for byte what the size and digest describe.
    core::Request request{checked->href(), {{"Accept-Encoding", "identity"}}};
    // Each URL gets a fresh sink and validator.
    ResourceSink sink(ctx, task);
    ResourceValidator validator(ctx, task, digest);
    core::Validator* validators[] = {&validator};
    core::TransferReport report;
    auto done = core::download(ctx.client, request, sink, validators, ctx.stop, &report);
    if (done) return count_finished(ctx, task, sink.written());
    // Sink errors take precedence because they carry the pack's wording; those marked as ending
    // stop the remaining URLs.
    if (sink.own()) {
      if (sink.ends_download()) return tl::unexpected(*sink.own());
      last = *sink.own();
    } else {
      last = transfer_error(ctx, task, url, request.url, done.error(), report);
      // A cancellation returns at once instead of trying the next URL.
      if (last->kind == ErrorKind::Cancelled) return tl::unexpected(*last);
    }
  }
  if (last) return tl::unexpected(*last);
  return fail(ErrorKind::NotFound, fmt::format("{} 没有可用下载地址", file.path));
}

PlacingHooks placing_through(OverrideWriter* writer, const fs::path& instance_dir) {
  if (writer == nullptr) return {};
  // Both hooks hand the writer instance-relative paths; the second also passes where the bytes
  // went (task.place()), which may differ from target.
  return {[writer, instance_dir](const PackFileTask& task, const fs::path& temporary) {
            return writer->placing_download(task.target.lexically_relative(instance_dir), temporary);
          },
          [writer, instance_dir](const PackFileTask& task) {
            writer->placed_download(task.target.lexically_relative(instance_dir),
                                    task.place().lexically_relative(instance_dir));
          }};
}

std::vector<std::optional<DownloadFailureRecord>> run_pack_downloads(PackDownloadContext& ctx,
                                                                     const std::vector<PackFileTask>& tasks) {
  // One slot per task, where nullopt means in place, so results keep task order whichever thread
  // finishes first.
  std::vector<std::optional<DownloadFailureRecord>> results(tasks.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // next++ is atomic, so each index is taken by exactly one worker, and a worker stops once its
    // index passes the end.
    for (std::size_t i = next++; i < tasks.size(); i = next++) {
      // After a stop, the remaining tasks are not started but still get a failure record with
      // closed_text.
      if (ctx.stop.stop_requested()) {
        results[i] = failure_record(tasks[i].file, ctx.closed_text);
        continue;
      }
      auto done = download_pack_resource(ctx, tasks[i]);
      if (!done) results[i] = failure_record(tasks[i].file, done.error().message);
    }
  };
  std::size_t count = std::min(kPackDownloadSlots, tasks.size());
  // With zero or one task, or one slot, the work runs on the calling thread.
  if (count <= 1) {
    worker();
    return results;
  }
  std::vector<std::jthread> workers;
  for (std::size_t i = 0; i < count; ++i) workers.emplace_back(worker);
  // Clearing the jthreads joins them, so results is complete before it is returned.
  workers.clear();  // joins
  return results;
}

Result<std::uint64_t> download_and_collect(PackDownloadContext& ctx, const std::vector<PackFileTask>& tasks,
                                           const fs::path& instance_dir, PackInstallOutcome& out) {
  auto results = run_pack_downloads(ctx, tasks);
  // A stop discards the per-file results and fails the whole step.
  if (ctx.stop.stop_requested()) return fail(ErrorKind::Cancelled, ctx.closed_text);
  std::uint64_t in_place = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i]) {
      out.failures.push_back(std::move(*results[i]));
    } else {
      // Counts downloaded and reused files; written_files gets the target, not the place, relative
      // to the instance with "/" separators.
      ++in_place;
      out.written_files.insert(tasks[i].target.lexically_relative(instance_dir).generic_string());
    }
  }
  return in_place;
}

}  // namespace vornic::packs
