#include "vornic-launch/launch_fallback.h"

#include <optional>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "platform/path_search.h"
#include "vornic-core/child_environment.h"
#include "vornic-core/http_client.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"

namespace vornic::launch {

namespace fs = std::filesystem;

namespace {

// Why the file curl saved is not the one the record describes or passes the size limit; nullopt
// when it passes.
std::optional<std::string> failed_check(const fs::path& file, const LaunchFileCheck& check, std::uint64_t limit) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return "curl 没有写出文件";
  auto size = fs::file_size(file, ec);
  if (ec) return fmt::format("读取文件大小失败: {}", ec.message());
  if (size > limit) return fmt::format("文件超过大小上限 {} 字节", limit);
  if (check.size && size != *check.size) return fmt::format("文件大小 {} 与记录的 {} 不符", size, *check.size);
  if (check.sha1) {
    auto same = vornic::core::verify_file_digest(vornic::core::DigestKind::Sha1, file, *check.sha1);
    if (!same) return fmt::format("读取文件失败: {}", same.error().reason());
    if (!*same) return "SHA-1 与记录不符";
  }
  return std::nullopt;
}

// What curl's exit codes that its options here can lead to mean (curl's manual, EXIT CODES).
std::string exit_code_meaning(int code) {
  switch (code) {
    case 1: return "不支持的协议";
    case 3: return "地址格式错误";
    case 6: return "无法解析主机";
    case 7: return "无法连接到服务器";
    case 18: return "文件只传输了一部分";
    case 22: return "服务器返回了 HTTP 错误";
    case 23: return "写入文件失败";
    case 28: return "操作超时";
    case 35: return "TLS 握手失败";
    case 47: return "重定向次数过多";
    case 52: return "服务器没有返回任何内容";
    case 56: return "接收数据失败";
    case 60: return "无法验证服务器证书";
    case 63: return "文件超过大小上限";
    default: return "";
  }
}

// curl's reason for a failed run: its last line of error output, else what its status means.
std::string curl_failure(const vornic::platform::ExitStatus& status, const std::string& last_line) {
  if (!last_line.empty()) return last_line;
  if (auto signal = status.signal()) return fmt::format("curl 被信号 {} 终止", *signal);
  int code = status.exit_code().value_or(-1);
  std::string meaning = exit_code_meaning(code);
  return meaning.empty() ? fmt::format("curl 退出码 {}", code) : fmt::format("curl 退出码 {}（{}）", code, meaning);
}

}  // namespace

Result<FallbackResult> fallback_download(const std::string& url, const fs::path& destination,
                                         const LaunchFileCheck& check, const LaunchDownloadSetup& setup,
                                         std::stop_token stop) {
  const FallbackResult no_curl{false, "没有找到 curl"};
  auto found = vornic::platform::find_all_in_path("curl", setup.search_path.value_or(""));
  if (found.empty()) return no_curl;  // no fallback on this machine: the attempt counts as failed
  auto beside = vornic::platform::unique_temp_path_beside(destination);
  if (!beside) return fail(ErrorKind::Io, beside.error().message);
  fs::path temp = std::move(*beside);
  vornic::platform::ProcessSpec invocation;
  invocation.program = found.front();
  // Redirects only to https: our own route checks every hop, curl cannot, and https always
  // passes the policy's scheme rule.
  invocation.args = {"--silent", "--show-error", "--fail", "--location", "--max-redirs", "10",
               "--proto", "=http,https", "--proto-redir", "=https",
               "--speed-limit", std::to_string(vornic::core::kMinFileSpeedBytesPerSecond),
               "--speed-time", std::to_string(vornic::core::kMinFileSpeedWindow.count()),
               "--max-filesize", std::to_string(setup.size_limit), "--output", temp.string(), "--url", url};
  invocation.env = vornic::core::child_environment();
  invocation.pipe_stdout = true;
  invocation.merge_stderr = true;
  // The file goes to --output, so what curl prints is its errors; the last line says why it failed.
  std::string last_line;
  invocation.on_stdout_line = [&last_line](std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) last_line = line;
  };
  if (setup.processes == nullptr) return no_curl;  // no way to start the fallback: it counts as failed
  auto child = setup.processes->spawn(invocation);
  if (!child) {
    if (child.error().code == ENOENT) return no_curl;
    return fail(ErrorKind::Io, fmt::format("启动 curl 下载失败: {}", child.error().message));
  }
  auto status = (*child)->wait(stop);
  FallbackResult result;
  std::error_code ec;
  if (stop.stop_requested()) {
    result.reason = "已停止";
  } else if (!status.success()) {
    result.reason = curl_failure(status, last_line);
  } else if (auto failed = failed_check(temp, check, setup.size_limit)) {
    result.reason = *failed;
  } else {
    fs::rename(temp, destination, ec);
    if (!ec) return FallbackResult{true, ""};
    result.reason = fmt::format("保存下载文件失败: {}", ec.message());
  }
  fs::remove(temp, ec);
  return result;
}

}  // namespace vornic::launch
