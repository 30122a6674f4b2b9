#include "src/updates/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "src/updates/build_version.h"
#include "src/updates/swap_leftovers.h"
#include "src/updates/update_file_name.h"
#include "src/updates/update_log.h"
#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/sha.h"
#include "vornic-core/text.h"
#include "vornic-core/url_policy.h"

namespace quenvar::updates {
namespace core = vornic::core;
namespace platform = vornic::platform;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDigestFailed = "更新文件 SHA256 校验失败，已取消安装";
constexpr std::string_view kUpdateTooLarge = "启动器更新文件超过 512MB 限制";
constexpr std::size_t kWriteBuffer = 8 * 1024;
constexpr std::string_view kPartSuffix = ".part";

// What the transfer's own pieces decided, shared between the size cap and the file.
struct TransferState {
  std::optional<std::uint64_t> declared;
  std::optional<std::uint64_t> file_size;
  std::uint64_t received = 0;
  std::optional<std::string> final_text;  // a failure whose text is already the user's
  bool delete_partial = false;
};

// The 512 MiB cap, on the announced length and on what arrives.
class UpdateSizeCap final : public core::Validator {
 public:
  explicit UpdateSizeCap(TransferState& state) : state_(state) {}
  void reset() override {}
  core::Result<void> check_declared_length(std::uint64_t declared) override {
    state_.declared = declared;
    if (declared <= kUpdateSizeLimit) return {};
    state_.final_text = std::string(kUpdateTooLarge);
    return core::fail(core::ErrorKind::Checksum, std::string(kUpdateTooLarge));
  }
  core::Result<void> update(std::span<const std::byte> chunk) override {
    if (state_.received + chunk.size() <= kUpdateSizeLimit) return {};
    state_.final_text = std::string(kUpdateTooLarge);
    state_.delete_partial = true;
    return core::fail(core::ErrorKind::Checksum, std::string(kUpdateTooLarge));
  }
  core::Result<void> finish() override { return {}; }

 private:
  TransferState& state_;
};

// The ".part" file: hashed and written through an 8 KiB buffer as the body arrives, with one
// progress event per piece. Aborting closes it and leaves it for the next attempt to truncate.
class PartFileSink final : public core::Sink {
 public:
  PartFileSink(fs::path path, TransferState& state, const EventEmitter& emit)
      : path_(std::move(path)), state_(state), emit_(emit), hasher_(core::DigestKind::Sha256) {}
  ~PartFileSink() override { close_fd(); }

  core::Result<void> open() override {
    std::optional<std::uint64_t> total = expected_total();
    if (total && *total > kUpdateSizeLimit) return user_failure(std::string(kUpdateTooLarge));
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return user_failure(fmt::format("创建更新临时文件失败: {}", std::strerror(errno)));
    buffer_.clear();
    return {};
  }
  core::Result<void> write(std::span<const std::byte> chunk) override {
    state_.received += chunk.size();
    hasher_.update(chunk);
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    if (buffer_.size() >= kWriteBuffer) {
      if (auto r = drain(); !r) return user_failure(fmt::format("写入启动器更新文件失败: {}", r.error()));
    }
    emit_launcher_update_progress(emit_, "downloading", state_.received, expected_total(), "正在下载新版本启动器...");
    return {};
  }
  core::Result<void> commit() override {
    auto r = drain();
    if (r && ::fsync(fd_) != 0) r = tl::unexpected(std::string(std::strerror(errno)));
    close_fd();
    if (!r) return user_failure(fmt::format("保存启动器更新文件失败: {}", r.error()));
    return {};
  }
  void abort() noexcept override { close_fd(); }

  std::optional<std::uint64_t> expected_total() const {
    return state_.declared ? state_.declared : state_.file_size;
  }
  std::string digest() { return hasher_.hex(); }

 private:
  tl::unexpected<core::Error> user_failure(std::string text) {
    state_.final_text = text;
    return core::fail(core::ErrorKind::Io, std::move(text));
  }
  tl::expected<void, std::string> drain() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return tl::unexpected(std::string(std::strerror(errno)));
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return {};
  }
  void close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  fs::path path_;
  TransferState& state_;
  const EventEmitter& emit_;
  core::Hasher hasher_;
  int fd_ = -1;
  std::vector<std::byte> buffer_;
};

std::string normalized_sha256(const std::optional<std::string>& given) {
  if (!given) return {};
  std::string out = core::ascii_lower(core::trim_ascii(*given));
  return core::is_hex_digest(out, 64) ? out : std::string();
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Clears the busy mark when the command ends without handing over to the updater copy.
class BusyMark {
 public:
  explicit BusyMark(std::atomic<bool>& busy) : busy_(busy) {}
  ~BusyMark() {
    if (!kept_) busy_ = false;
  }
  void keep() { kept_ = true; }

 private:
  std::atomic<bool>& busy_;
  bool kept_ = false;
};

std::string download_failure_text(const core::Error& e, const core::TransferReport& report) {
  if (e.kind == core::ErrorKind::HttpStatus) {
    return fmt::format("下载启动器更新失败，HTTP {}", core::status_text(report.status));
  }
  if (e.kind == core::ErrorKind::Network && e.message.starts_with("reading the response")) {
    return fmt::format("读取启动器更新文件失败: {}", e.message);
  }
  return fmt::format("下载启动器更新失败: {}", e.message);
}

}  // namespace

core::HttpClientSettings update_client_settings() {
  core::HttpClientSettings s;
  s.user_agent = std::string(kLauncherUserAgent);
  s.max_redirects = 10;
  s.connect_timeout = std::chrono::seconds(30);
  s.stall_timeout = std::chrono::seconds(60);
  s.decode_content = false;
  s.url_policy = core::check_request_url;
  return s;
}

std::optional<std::string> launcher_folder_problem(const fs::path& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return fmt::format("{} 不可写: {}", folder.string(), std::strerror(errno));
  }
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return fmt::format("{}: {}", folder.string(), std::strerror(errno));
  if ((vfs.f_flag & ST_RDONLY) != 0) return fmt::format("{} 位于只读文件系统", folder.string());
  return std::nullopt;
}

platform::Result<fs::path> update_staging_dir() {
  auto cache = platform::cache_home();
  if (!cache) return cache;
  std::error_code ec;
  fs::create_directories(*cache, ec);
  if (ec) return platform::fail(fmt::format("cannot create {}: {}", cache->string(), ec.message()), ec.value());
  return platform::ensure_private_dir(*cache / "QuenvarUpdate");
}

CommandResult download_launcher_update(const UpdateServices& services, const UpdateRequest& request) {
  auto url = core::validate_request_url(request.url);
  if (!url) return tl::unexpected(url.error().message);
  std::string sha256 = normalized_sha256(request.sha256);
  if (sha256.empty()) return tl::unexpected(std::string(kDigestFailed));
  if (services.busy->exchange(true)) return tl::unexpected(std::string("已有启动器更新正在进行，请等待其完成"));
  BusyMark busy(*services.busy);

  auto target = services.launcher_executable();
  if (!target) return tl::unexpected("获取当前启动器路径失败: " + target.error().message);
  // A package-managed install cannot be replaced by us: say so while the launcher still runs.
  if (auto problem = services.folder_problem(target->parent_path())) {
    return tl::unexpected("启动器所在目录不可写，无法自动更新（请通过安装它的方式更新）: " + *problem);
  }
  auto staging = services.staging_dir();
  if (!staging) return tl::unexpected("创建更新目录失败: " + staging.error().message);
  // The release document names the file: cut so that its ".part" name still fits the folder.
  std::string file_name =
      fit_update_file_name(choose_update_file_name(request.file_name, url->pathname(), request.version),
                           platform::name_max(*staging) - kPartSuffix.size());
  fs::path staged = *staging / file_name;
  fs::path partial = *staging / (file_name + std::string(kPartSuffix));

  emit_launcher_update_progress(services.emit, "downloading", 0, request.file_size, "正在连接更新服务器...");
  TransferState state;
  state.file_size = request.file_size;
  UpdateSizeCap cap(state);
  PartFileSink sink(partial, state, services.emit);
  core::Validator* validators[] = {&cap};
  core::TransferReport report;
  auto done = core::download(*services.client, core::Request{url->href(), {}}, sink, validators, {}, &report);
  if (!done) {
    if (state.delete_partial) remove_quietly(partial);
    if (state.final_text) return tl::unexpected(*state.final_text);
    return tl::unexpected(download_failure_text(done.error(), report));
  }
  std::uint64_t received = state.received;
  std::optional<std::uint64_t> total = sink.expected_total();
  if (request.file_size && *request.file_size != received) {
    remove_quietly(partial);
    return tl::unexpected(fmt::format("更新文件大小校验失败：期望 {} 字节，实际 {} 字节", *request.file_size, received));
  }
  emit_launcher_update_progress(services.emit, "verifying", received, total, "正在校验更新文件...");
  if (sink.digest() != sha256) {
    remove_quietly(partial);
    return tl::unexpected(std::string(kDigestFailed));
  }

  std::error_code ec;
  if (fs::exists(fs::symlink_status(staged, ec))) {
    if (!fs::remove(staged, ec) || ec) return tl::unexpected("清理旧更新文件失败: " + ec.message());
  }
  fs::rename(partial, staged, ec);
  if (ec) return tl::unexpected("提交更新文件失败: " + ec.message());
  ::chmod(staged.c_str(), 0755);

  emit_launcher_update_progress(services.emit, "staging", received, total, "正在准备原生更新辅助程序...");
  std::uint64_t t = services.now_millis();
  staging = services.staging_dir();
  if (!staging) return tl::unexpected("创建更新目录失败: " + staging.error().message);
  fs::path helper = *staging / fmt::format("quenvar-updater-{}", t);
  fs::path log = *staging / fmt::format("quenvar-update-{}.log", t);
  fs::path backup = update_backup_path(*target);
  fs::copy_file(*target, helper, fs::copy_options::overwrite_existing, ec);
  if (ec) return tl::unexpected("创建更新辅助程序失败: " + ec.message());
  fs::permissions(helper, fs::perms(0755), ec);
  append_update_log(log, "starting native updater helper");

  platform::ProcessSpec spec;
  spec.program = helper;
  spec.args = {"--quenvar-apply-update", "--source", staged.string(), "--target", target->string(),
               "--backup",               backup.string(), "--log", log.string(),
               "--wait-pid",             std::to_string(services.own_pid)};
  auto started = services.spawn_detached(spec);
  if (!started) return tl::unexpected("启动更新辅助程序失败: " + started.error().message);
  emit_launcher_update_progress(services.emit, "restarting", received, total, "更新已就绪，启动器即将自动重启...");

  nlohmann::ordered_json result{{"success", true},           {"path", staged.string()},
                                {"staged_path", staged.string()}, {"file_name", file_name},
                                {"url", request.url},        {"restart_required", true},
                                {"log_path", log.string()}};
  busy.keep();  // the launcher is on its way out; nothing may start another update
  services.request_exit(0);
  return result;
}

}  // namespace quenvar::updates
