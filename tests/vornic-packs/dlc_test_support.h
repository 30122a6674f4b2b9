#pragma once
// The pieces the DLC tests share: a package with its metadata, an instance beside a loopback
// server that serves the packages, a snapshot of everything in the instance, and a command run
// with a player's rights.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pack_test_support.h"
#include "tests/fakes/archive_builder.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/scoped_temp_dir.h"
#include "tests/fakes/service_answers.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/pack_clients.h"

namespace vornic::fakes {

// The id of a child that has exited and been reaped: no process runs under it.
inline pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The id a player's process runs under where the tests run as root, whom no permission binds.
constexpr uid_t kPlayer = 65534;

// Runs `command` with a player's rights: where the tests run as root, in a child process under
// kPlayer, which is given `owned` first. Its error text, or none.
inline std::optional<std::string> as_player(const std::filesystem::path& owned,
                                            const std::function<packs::Result<packs::DownloadModpackResult>()>& command) {
  if (::geteuid() != 0) {
    auto r = command();
    return r ? std::nullopt : std::optional<std::string>(r.error().message);
  }
  ::lchown(owned.c_str(), kPlayer, kPlayer);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(owned)) {
    ::lchown(entry.path().c_str(), kPlayer, kPlayer);
  }
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kPlayer) != 0 || ::setuid(kPlayer) != 0) ::_exit(3);
    auto r = command();
    const std::string answer = r ? "+" : "-" + r.error().message;
    const bool sent = ::write(pipe_fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    ::_exit(sent ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player's process failed: " << status;
  if (answer.empty() || answer == "+") return std::nullopt;
  return answer.substr(1);
}

inline std::string metadata(std::string_view id, std::string_view version, std::string_view targets = "null") {
  return fmt::format(R"({{"format_version":1,"id":"{}","name":"Extra","version":"{}","targets":{}}})", id, version,
                     targets);
}

inline std::vector<ZipEntry> package(std::string_view id, std::string_view version,
                                     std::vector<std::pair<std::string, std::string>> files) {
  std::vector<ZipEntry> entries{{"metadata.json", metadata(id, version)}, {".minecraft/", ""}};
  for (auto& [name, content] : files) entries.push_back({".minecraft/" + name, content});
  return entries;
}

struct Dlc : DownloadPlace {
  core::HttpClient client{packs::pack_archive_client_settings()};
  packs::DlcInstance instance{dir / "inst", "Inst", "pack-1", "1.20.1"};

  Dlc() { std::filesystem::create_directories(instance.dir); }

  std::string serve(const std::string& name, const std::vector<ZipEntry>& entries) {
    std::filesystem::path zip = dir / "served" / name;
    std::filesystem::create_directories(zip.parent_path());
    write_zip(zip, entries);
    server.route("/" + name, FakeResponse(200, read_file(zip)));
    return server.url("/" + name);
  }
  packs::Result<packs::DownloadModpackResult> install(const std::string& id, const std::string& url,
                                                      std::optional<std::string> sha = std::nullopt,
                                                      bool update = false, const packs::DlcChangeFaults& faults = {}) {
    return packs::install_dlc_package(client, events, instance, {id, url, std::move(sha), update, 1700000000}, {},
                                      faults);
  }
  // One step of a DLC sequence: "+x" installs x from the package served under "x" ("+z2": z from
  // "z2"), "ux" updates x from the one under "ux", "rx" removes x, "dx" / "ex" disable / enable it.
  packs::Result<packs::DownloadModpackResult> run(const std::string& step, const std::map<std::string, std::string>& url,
                                                  const platform::LogSink& log = {}) {
    const std::string id = step.substr(1, 1);
    switch (step[0]) {
      case '+': return packs::install_dlc_package(client, events, instance, {id, url.at(step.substr(1)), {}, false, 1}, log);
      case 'u': return packs::install_dlc_package(client, events, instance, {id, url.at(step), {}, true, 1}, log);
      case 'r': return packs::remove_dlc(instance, id, log);
      default: return packs::set_dlc_enabled(instance, id, step[0] == 'e', log);
    }
  }
  // Every file of the instance outside the launcher's folder, with its content.
  std::vector<std::pair<std::string, std::string>> players_files() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& file : list_files(instance.dir)) {
      if (!file.starts_with(".quenvar/")) out.emplace_back(file, content(file));
    }
    return out;
  }
  std::filesystem::path at(const std::string& relative) const { return instance.dir / relative; }
  std::string content(const std::string& relative) const { return read_file(at(relative)); }
  bool present(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(at(relative)));
  }

  // Every file of the instance with its content and every folder outside the launcher's own
  // (marked "<folder>"), the state files with the instance's place written "<inst>", so two
  // instances that went through the same steps compare equal; a cached package by its digest.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(instance.dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string relative = it->path().lexically_relative(instance.dir).generic_string();
      if (it->is_directory()) {
        if (!relative.starts_with(".quenvar")) out[relative] = "<folder>";
        continue;
      }
      if (!it->is_regular_file()) {
        out[relative] = "<special file>";
        continue;
      }
      std::string text = read_file(it->path());
      if (it->path().filename() == "package.zip") text = "package " + sha256_hex(text).substr(0, 16);
      if (it->path().filename() == "state.json") {
        for (std::size_t at = text.find(instance.dir.string()); at != std::string::npos;
             at = text.find(instance.dir.string(), at)) {
          text.replace(at, instance.dir.string().size(), "<inst>");
        }
      }
      out[relative] = std::move(text);
    }
    return out;
  }
};

}  // namespace vornic::fakes
