// The final argument fixes of a launch.
#include "vornic-launch/launch/final_arguments.h"

#include <unistd.h>

#include <array>
#include <charconv>

#include "vornic-core/text.h"
#include "vornic-launch/launch/internal/argument_text.h"

namespace vornic::launch {
namespace {

constexpr std::array<std::string_view, 3> kMemoryPrefixes = {"-Xmx", "-XX:MaxRAMPercentage=",
                                                             "-XX:InitialRAMPercentage="};
constexpr std::array<std::string_view, 9> kGameFlags = {"--username", "--version", "--assetIndex",
                                                        "--uuid",     "--accessToken", "--clientId",
                                                        "--xuid",     "--userType", "--versionType"};

// "-Xms<n>[kmgt]" in bytes; nullopt for anything else.
std::optional<std::uint64_t> initial_heap_bytes(std::string_view arg) {
  if (!arg.starts_with("-Xms")) return std::nullopt;
  std::string_view size = arg.substr(4);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), value);
  if (ec != std::errc{} || end == size.data()) return std::nullopt;
  std::string_view unit(end, size.data() + size.size() - end);
  int shift = 0;
  if (unit.size() > 1) return std::nullopt;
  if (unit.size() == 1) {
    switch (unit[0]) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      case 't': case 'T': shift = 40; break;
      default: return std::nullopt;
    }
  }
  if (shift > 0 && value > (UINT64_MAX >> shift)) return UINT64_MAX;
  return value << shift;
}

}  // namespace

void set_launch_arg_value(std::vector<std::string>& args, std::string_view flag, std::string_view value) {
  bool seen = false;
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] != flag) {
      ++i;
      continue;
    }
    const bool has_value = i + 1 < args.size() && !args[i + 1].starts_with("-");
    if (!seen) {
      seen = true;
      if (has_value) {
        args[i + 1] = std::string(value);
      } else {
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string(value));
      }
      i += 2;
    } else {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + (has_value ? 2 : 1));
    }
  }
  if (!seen) {
    args.emplace_back(flag);
    args.emplace_back(value);
  }
}

bool is_not_memory_jvm_arg(std::string_view arg) {
  for (std::string_view prefix : kMemoryPrefixes) {
    if (arg.starts_with(prefix)) return false;
  }
  return true;
}

std::vector<std::string> split_java_args(std::string_view text) {
  std::vector<std::string> out;
  std::string token;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0) {
      if (core::is_ascii_blank(c)) {
        if (!token.empty()) out.push_back(std::move(token));
        token.clear();
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else {
        token += c;
      }
    } else if (c == quote) {
      quote = 0;
    } else if (c == '\\' && i + 1 < text.size()) {
      token += text[++i];
    } else {
      token += c;
    }
  }
  if (!token.empty()) out.push_back(std::move(token));
  return out;
}

void apply_launch_dirs(std::vector<std::string>& args, const std::filesystem::path& run_dir,
                       const std::filesystem::path& assets_dir, const std::filesystem::path& natives_dir,
                       const platform::LogSink& log) {
  set_launch_arg_value(args, "--gameDir", run_dir.string());
  set_launch_arg_value(args, "--assetsDir", assets_dir.string());
  const std::string library_path = std::string(internal::kLibraryPathPrefix) + natives_dir.string();
  bool replaced = false;
  for (std::string& arg : args) {
    if (arg.starts_with(internal::kLibraryPathPrefix)) {
      arg = library_path;
      replaced = true;
      break;
    }
  }
  if (!replaced) args.push_back(library_path);

  std::vector<std::string> stale;
  for (const std::string& arg : args) {
    if (arg.find(".launch-root") != std::string::npos) stale.push_back(arg);
  }
  if (!stale.empty()) log("[LAUNCH] 警告：启动参数中仍包含旧 .launch-root 路径: " + internal::escaped_quoted_list(stale));
  log("[LAUNCH] final dirs: --gameDir=" + run_dir.string() + " --assetsDir=" + assets_dir.string() +
      " natives=" + natives_dir.string());
}

void remove_duplicate_game_flags(std::vector<std::string>& args, const platform::LogSink& log) {
  for (std::string_view flag : kGameFlags) {
    std::size_t count = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == flag) {
        ++count;
        if (!first) first = i;
      }
    }
    if (count < 2 || *first + 1 >= args.size()) continue;
    const std::string value = args[*first + 1];
    set_launch_arg_value(args, flag, value);
    log("[LAUNCH] removed " + std::to_string(count - 1) + " duplicate occurrences of " + std::string(flag));
  }
}

namespace {

// The largest heap the JVM gets, in MiB: the fixed heap (at least 512), or 75 % of the
// machine's memory with auto_memory (nullopt when that is unknown).
std::optional<std::uint64_t> max_heap_mb(const JvmMemorySettings& settings,
                                         std::optional<std::uint64_t> machine_memory_bytes) {
  if (!settings.auto_memory) return std::max<std::uint64_t>(settings.max_memory_mb, kMinHeapMb);
  if (!machine_memory_bytes) return std::nullopt;
  return *machine_memory_bytes / 4 * 3 / (1024 * 1024);
}

}  // namespace

void apply_jvm_memory(std::vector<std::string>& args, const JvmMemorySettings& settings,
                      std::optional<std::uint64_t> machine_memory_bytes, const platform::LogSink& log) {
  std::erase_if(args, [](const std::string& arg) { return !is_not_memory_jvm_arg(arg); });
  const std::uint32_t heap = std::max(settings.max_memory_mb, kMinHeapMb);
  std::vector<std::string> front;
  if (settings.auto_memory) {
    front = {"-XX:MaxRAMPercentage=75", "-XX:InitialRAMPercentage=25"};
  } else {
    front = {"-Xmx" + std::to_string(heap) + "M"};
  }
  for (std::string& arg : split_java_args(settings.java_args)) {
    if (is_not_memory_jvm_arg(arg)) front.push_back(std::move(arg));
  }
  const std::size_t injected = front.size();
  args.insert(args.begin(), front.begin(), front.end());

  // The JVM refuses to start when its initial heap is above the maximum.
  if (auto limit_mb = max_heap_mb(settings, machine_memory_bytes)) {
    const std::uint64_t limit_bytes = *limit_mb * 1024 * 1024;
    for (std::string& arg : args) {
      auto initial = initial_heap_bytes(arg);
      if (initial && *initial > limit_bytes) arg = "-Xms" + std::to_string(*limit_mb) + "M";
    }
  }
  log(std::string("[LAUNCH] applied JVM config: auto_memory=") + (settings.auto_memory ? "true" : "false") +
      " max_memory_mb=" + std::to_string(heap) + " injected_args=" + std::to_string(injected));
}

std::optional<std::uint64_t> machine_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace vornic::launch
