/*
 * Downloads one file a launch needs. download_launch_file first tries to reuse a cached copy, then
 * walks the candidate URLs: the original, plus the same path on Maven Central for ASM artifacts on
 * the NeoForge Maven. Each candidate is validated and then fetched over HTTP by http_route into a
 * LaunchFileSink with size and checksum validators. On most failures the same candidate is retried
 * through the curl fallback. The first success ends the walk; otherwise the last candidate's error
 * is returned.
 */
#include "vornic-launch/launch_download.h"

#include <fmt/format.h>

#include "vornic-launch/launch_fallback.h"
#include "vornic-core/download.h"
#include "vornic-core/http_status.h"
#include "vornic-core/url_policy.h"

namespace vornic::launch {

namespace fs = std::filesystem;
namespace core = vornic::core;

namespace {

constexpr std::string_view kRoute = "HTTP";
constexpr std::string_view kMavenAsmPath = "/org/ow2/asm/";

// Gives the launch's own texts for the temporary file's steps.
class LaunchFileSink final : public core::Sink {
 public:
  explicit LaunchFileSink(fs::path target) : file_(std::move(target)) {}
  core::Result<void> open() override { return wrap(file_.open(), "创建临时下载文件失败: "); }
  core::Result<void> write(std::span<const std::byte> chunk) override {
    return wrap(file_.write(chunk), "写入临时下载文件失败: ");
  }
  core::Result<void> commit() override {
    // The flush result is checked before commit; a failed flush aborts the temporary file instead
    // of saving it.
    if (auto r = wrap(file_.flush(), "刷新临时下载文件失败: "); !r) {
      file_.abort();
      return r;
    }
    return wrap(file_.commit(), "保存下载文件失败: ");
  }
  void abort() noexcept override { file_.abort(); }

 private:
  // `prefix` is the step's text up to ": ", the file's own error follows.
  static core::Result<void> wrap(core::Result<void> r, std::string_view prefix) {
    // Success passes through unchanged; a failure becomes an Io error whose message is the prefix
    // followed by the file's own message.
    if (r) return r;
    return core::fail(core::ErrorKind::Io, std::string(prefix) + r.error().message);
  }
  core::FileSink file_;
};

// The launch's size limit, by declared length (before anything is written) and by bytes received.
std::unique_ptr<core::Validator> size_limit(std::uint64_t limit, std::string url) {
  // The lambda owns its copy of the URL, so the message can name it whenever a breach is reported;
  // the byte count passed in is not used in the text.
  return std::make_unique<core::SizeCapValidator>(limit, [url = std::move(url)](core::SizeCapBreach breach, std::uint64_t) {
    if (breach == core::SizeCapBreach::Declared) return fmt::format("Launcher download is too large: {}", url);
    return fmt::format("Launcher download exceeded size limit: {}", url);
  });
}

struct RouteFailure {
  Error error;
  bool try_fallback = true;  // false for a refused hop or a stop: the fallback would not help
};

tl::expected<void, RouteFailure> http_route(const core::HttpClient& client, const core::Url& url,
                                            const fs::path& destination, const LaunchFileCheck& check,
                                            const LaunchDownloadSetup& setup, std::stop_token stop) {
  std::error_code ec;
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return tl::unexpected(RouteFailure{{ErrorKind::Io, fmt::format("创建下载目录失败: {}", ec.message())}});
  // The validators are owned here and handed over as raw pointers, so owned must outlive the
  // download call. The size cap always applies; the size and SHA-1 checks apply only when the
  // check provides them.
  std::vector<std::unique_ptr<core::Validator>> owned;
  owned.push_back(size_limit(setup.size_limit, url.href()));
  if (check.size) owned.push_back(std::make_unique<core::SizeValidator>(*check.size));
  if (check.sha1) owned.push_back(std::make_unique<core::DigestValidator>(core::DigestKind::Sha1, *check.sha1));
  std::vector<core::Validator*> validators;
  for (auto& v : owned) validators.push_back(v.get());
  LaunchFileSink sink(destination);
  core::TransferReport report;
  // report collects the HTTP status and whether the body had started; the error messages below use
  // both.
  auto r = core::download(client, core::Request{url.href(), {}}, sink, validators, stop, &report);
  if (r) return {};
  const core::Error& e = r.error();
  switch (e.kind) {
    case core::ErrorKind::Cancelled:
    case core::ErrorKind::Policy: return tl::unexpected(RouteFailure{e, false});
    // The message gives the status text from report rather than the library's own message.
    case core::ErrorKind::HttpStatus:
      return tl::unexpected(RouteFailure{
          {e.kind, fmt::format("{} 下载请求失败，HTTP 状态码: {}", kRoute, core::status_text(report.status))}});
    case core::ErrorKind::Network:
      // A network error reads as a failure to read the response once the body had started, and as
      // a failed request otherwise.
      return tl::unexpected(RouteFailure{{e.kind, report.body_started
                                                      ? fmt::format("读取 {} 下载响应失败: {}", kRoute, e.message)
                                                      : fmt::format("{} 下载请求失败: {}", kRoute, e.message)}});
    // Any other error keeps its kind and message and still allows the fallback.
    default: return tl::unexpected(RouteFailure{e});
  }
}

std::vector<std::string> candidates(const std::string& url, const LaunchDownloadSetup& setup) {
  std::vector<std::string> out{url};
  std::string prefix = setup.neoforge_maven + std::string(kMavenAsmPath);
  // Both base URLs must be set; without this check an empty neoforge_maven would leave
  // "/org/ow2/asm/" alone as the prefix. For example, "<neoforge>/org/ow2/asm/asm/9.7/asm-9.7.jar"
  // adds "<central>/org/ow2/asm/asm/9.7/asm-9.7.jar", tried second.
  if (!setup.neoforge_maven.empty() && !setup.maven_central.empty() && url.starts_with(prefix)) {
    out.push_back(setup.maven_central + std::string(kMavenAsmPath) + url.substr(prefix.size()));
  }
  return out;
}

}  // namespace

LaunchDownloadSetup launch_download_setup(const core::HttpClient& client, vornic::platform::ProcessLauncher& processes,
                                          const std::string& neoforge_maven, const std::string& maven_central,
                                          std::vector<fs::path> external_library_roots,
                                          std::optional<std::string> search_path) {
  // The setup keeps the addresses of client and processes, so both must outlive it.
  LaunchDownloadSetup s;
  s.client = &client;
  s.processes = &processes;
  s.neoforge_maven = neoforge_maven;
  s.maven_central = maven_central;
  s.external_library_roots = std::move(external_library_roots);
  s.search_path = std::move(search_path);
  return s;
}

Result<void> download_launch_file(const std::string& url, const fs::path& destination, const LaunchFileCheck& check,
                                  const LaunchDownloadSetup& setup, std::stop_token stop) {
  std::error_code ec;
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return fail(ErrorKind::Io, fmt::format("创建下载目录失败: {}", ec.message()));
  const LaunchLog log = log_or_silent(setup.log);
  // A reusable cached file ends the call before any client is needed; an error from the reuse
  // check ends it with that error.
  auto reused = reuse_cached_instance_file(destination, check, log);
  if (!reused) return tl::unexpected(reused.error());
  if (*reused) return {};
  const core::HttpClient* client = setup.client;
  if (client == nullptr) return fail(ErrorKind::InvalidInput, "launch download without an HTTP client");
  Error last_error;
  for (const std::string& candidate : candidates(url, setup)) {
    // An invalid candidate URL records its error, and the walk moves on to the next candidate.
    auto parsed = core::validate_launch_download_url(candidate);
    if (!parsed) {
      last_error = parsed.error();
      continue;
    }
    auto fetched = http_route(*client, *parsed, destination, check, setup, stop);
    // Success also needs the destination to exist. A reported success with no file becomes an Io
    // failure that may still use the fallback.
    if (fetched && fs::exists(destination, ec)) return {};
    RouteFailure failure = fetched ? RouteFailure{{ErrorKind::Io, fmt::format("{} 下载未生成文件: {}", kRoute, candidate)}}
                                   : fetched.error();
    // A stop request returns at once, with no fallback and no further candidate.
    if (stop.stop_requested()) return tl::unexpected(failure.error);
    if (!failure.try_fallback) {
      last_error = failure.error;
      continue;
    }
    // The curl fallback is given the same candidate, destination, check and stop token.
    auto fallback = fallback_download(candidate, destination, check, setup, stop);
    if (!fallback) return tl::unexpected(fallback.error());  // the fallback could not be started
    if (fallback->saved) return {};
    // When the fallback runs but does not save the file, the HTTP failure and the fallback's
    // reason are joined into one message of the form "<HTTP message>；curl 下载失败: <candidate>:
    // <reason>".
    last_error = {failure.error.kind,
                  fmt::format("{}；curl 下载失败: {}: {}", failure.error.message, candidate, fallback->reason)};
  }
  return tl::unexpected(last_error);
}

}  // namespace vornic::launch
