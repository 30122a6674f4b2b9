/*
 * Keeps a journal file open for appending and writes JSON lines to it durably. Seams can fail a
 * write with a chosen error number and are told of each sync. open refuses links and special
 * files, and then either syncs the folder of a newly made journal or closes a cut-short last line
 * of an old one. append_lines builds every line into one buffer, writes it and syncs once.
 * read_journal splits the file at newlines and skips lines that do not parse. Journal is move-only
 * and closes its descriptor when destroyed.
 */
#include "vornic-packs/internal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "platform/filesystem.h"
#include "vornic-packs/internal/os_error.h"

namespace vornic::packs::internal {

namespace fs = std::filesystem;

namespace {

// Anything that is not a regular file, directory or link counts as special: a pipe, socket or
// device.
bool special(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode); }

}  // namespace

tl::expected<void, std::string> sync_folder(const fs::path& dir, const JournalSeams& seams) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(fmt::format("{}: {}", dir.string(), os_error_text(errno)));
  const bool synced = ::fsync(fd) == 0;
  // errno is saved before close, which could overwrite it.
  const int err = errno;
  ::close(fd);
  if (!synced) return tl::unexpected(fmt::format("{}: {}", dir.string(), os_error_text(err)));
  // The seam hears of a sync only after fsync succeeded.
  if (seams.synced) seams.synced(dir);
  return {};
}

Journal::Journal(fs::path path, int fd, JournalSeams seams) : path_(std::move(path)), fd_(fd), seams_(std::move(seams)) {}

Journal::Journal(Journal&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), seams_(std::move(other.seams_)) {}

Journal::~Journal() { close(); }

void Journal::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

tl::expected<Journal, std::string> Journal::open(const fs::path& path, bool create, JournalSeams seams) {
  // O_NONBLOCK: opened to be written, a pipe in the journal's place would wait for a reader; it is
  // refused with anything else that is no regular file.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT | O_EXCL : 0);
  // O_NOFOLLOW fails on a link at the path. With `create`, O_EXCL fails when anything at all is
  // already there.
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    // ENXIO comes from a pipe with no reader, and EEXIST from anything already at the path. lstat
    // picks out a special file so it gets the plainer text; any other failure keeps the system's.
    if ((err == ENXIO || err == EEXIST) && ::lstat(path.c_str(), &st) == 0 && special(st.st_mode)) {
      return tl::unexpected(fmt::format("{}: not a regular file (a pipe, a socket or a device)", path.string()));
    }
    return tl::unexpected(fmt::format("{}: {}", path.string(), os_error_text(err)));
  }
  // Built at once, so any return below closes the descriptor through the destructor.
  Journal journal(path, fd, std::move(seams));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return tl::unexpected(fmt::format("{}: {}", path.string(), os_error_text(errno)));
  // Catches a special file that did open, such as a device or a pipe that had a reader.
  if (special(st.st_mode)) return tl::unexpected(fmt::format("{}: not a regular file (a pipe, a socket or a device)", path.string()));
  // O_NONBLOCK was needed only for the open; it is cleared so later writes block as usual.
  if (const int now = ::fcntl(fd, F_GETFL); now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    return tl::unexpected(fmt::format("{}: {}", path.string(), os_error_text(errno)));
  }
  if (create) {
    // Only a new journal syncs its folder; an existing name is already durable.
    if (auto synced = sync_folder(path.parent_path(), journal.seams_); !synced) return tl::unexpected(synced.error());
  } else {
    // A line a kill cut short is closed, so the next one stands on its own.
    auto text = platform::read_file(path);
    // An unreadable or empty journal gets nothing written, and a newline is added only after a
    // last line without one.
    if (text && !text->empty() && text->back() != '\n') {
      if (auto w = platform::write_all(fd, std::as_bytes(std::span("\n", 1)), path); !w) {
        return tl::unexpected(w.error().message);
      }
    }
  }
  return journal;
}

tl::expected<void, std::string> Journal::append(const nlohmann::ordered_json& line) {
  return append_lines(std::span(&line, 1));
}

tl::expected<void, std::string> Journal::append_lines(std::span<const nlohmann::ordered_json> lines) {
  if (lines.empty()) return {};
  std::string text;
  for (const nlohmann::ordered_json& line : lines) {
    // The seam is asked for every line before anything is written, so a failure on any line leaves
    // the file untouched.
    if (seams_.write_error) {
      if (int code = seams_.write_error(); code != 0) {
        return tl::unexpected(fmt::format("cannot write {}: {}", path_.string(), os_error_text(code)));
      }
    }
    // Compact, one line each; invalid UTF-8 is replaced rather than making dump throw.
    text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
  }
  if (auto w = platform::write_all(fd_, std::as_bytes(std::span(text.data(), text.size())), path_); !w) {
    return tl::unexpected(w.error().message);
  }
  // One fdatasync covers the whole batch.
  if (::fdatasync(fd_) != 0) return tl::unexpected(fmt::format("cannot write {}: {}", path_.string(), os_error_text(errno)));
  if (seams_.synced) seams_.synced(path_);
  return {};
}

tl::expected<std::vector<core::json::Value>, std::string> read_journal(const fs::path& path) {
  std::vector<core::json::Value> lines;
  auto text = platform::read_file(path);
  // A missing file is an empty journal; any other read failure is reported.
  if (!text && text.error().code == ENOENT) return lines;
  if (!text) return tl::unexpected(text.error().message);
  for (std::size_t start = 0; start < text->size();) {
    std::size_t end = text->find('\n', start);
    // A last line with no newline is read up to the end of the text.
    if (end == std::string::npos) end = text->size();
    auto line = core::json::parse(std::string_view(*text).substr(start, end - start));
    start = end + 1;
    // A line that does not parse is dropped without error, and the lines around it are kept.
    if (line) lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace vornic::packs::internal
