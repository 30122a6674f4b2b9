#include "vornic-packs/dlc_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "vornic-core/json.h"
#include "vornic-core/safe_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
#include "vornic-packs/dlc_leftover_backups.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/internal/replace_file.h"

namespace vornic::packs {

namespace fs = std::filesystem;

namespace {

// The record's lines, one JSON object each. Of a change that is undone when it fails:
//   {"dir": P}                          the folder P is about to be made
//   {"file": P, "kept": N, "after": D}  the file P is about to change, what it held kept as
//                                       "saved/N" (no "kept": nothing was there; "other": a
//                                       folder or link was, which the change never replaces)
// with "after" the SHA-256 of what the change leaves there or null, and optional "line" (the log
// line of the change) and "state" (the DLC's state file, the last step). P is relative to the
// instance, "/" between components. Of a disable or a removal, completed once begun:
//   {"complete": "disable" or "remove", "state": S}   the first line: the change and the state S
//                                                     it starts from
//   {"passed": T}                                     the stage T is done
constexpr std::string_view kJournalFolder = kDlcRecordFolder;
constexpr std::string_view kJournalRecord = "record";
constexpr std::string_view kJournalSaved = "saved";
constexpr std::string_view kCompleteDisable = "disable";
constexpr std::string_view kCompleteRemove = "remove";

fs::path journal_dir(const fs::path& instance_dir, std::string_view dlc_id) {
  return dlc_state_dir(instance_dir, dlc_id) / kJournalFolder;
}

Error record_error(const std::string& detail) { return Error{ErrorKind::Io, fmt::format("记录 DLC 操作失败: {}", detail)}; }

// Keeps what `from` holds as `to`: a second name for the same file (a change replaces files
// through new names and deletes names, never writing into one), else a copy.
std::optional<std::string> keep_copy(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return std::nullopt;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return internal::os_error_text(errno);
  auto copied = internal::replace_file(to, [&](const internal::ChunkTaker& take) -> std::optional<std::string> {
    std::byte buffer[8192];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return internal::os_error_text(errno);
      if (n == 0 || !take(std::span<const std::byte>(buffer, static_cast<std::size_t>(n)))) return std::nullopt;
    }
  });
  ::close(in);
  if (!copied) return copied.error().detail;
  return std::nullopt;
}

// One place the record names, with everything the record says of it.
struct NotedPlace {
  std::string path;
  bool is_dir = false;
  std::optional<std::string> kept;  // the name under "saved"
  bool was_other = false;
  std::set<std::string> afters;
};

struct ReadRecord {
  std::vector<NotedPlace> places;  // in the order of their first line
  std::vector<std::string> lines;
  std::optional<std::string> state_after;  // when the last line is the state's
};

// A line that cannot be read (the last one, cut short by a kill) names no step that began.
ReadRecord read_record_lines(const std::string& text) {
  ReadRecord out;
  std::map<std::string, std::size_t> index;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    auto line = nlohmann::json::parse(text.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (!line.is_object()) continue;
    const bool is_dir = line.contains("dir") && line["dir"].is_string();
    if (!is_dir && !(line.contains("file") && line["file"].is_string())) continue;
    out.state_after.reset();
    const std::string path = line[is_dir ? "dir" : "file"].get<std::string>();
    auto [at, fresh] = index.emplace(path, out.places.size());
    if (fresh) {
      NotedPlace place{path, is_dir, {}, false, {}};
      if (line.contains("kept") && line["kept"].is_string()) place.kept = line["kept"].get<std::string>();
      place.was_other = line.contains("other");
      out.places.push_back(std::move(place));
    }
    NotedPlace& place = out.places[at->second];
    std::optional<std::string> after;
    if (line.contains("after") && line["after"].is_string()) after = line["after"].get<std::string>();
    if (after) place.afters.insert(*after);
    if (line.contains("line") && line["line"].is_string()) out.lines.push_back(line["line"].get<std::string>());
    if (line.contains("state")) out.state_after = after.value_or("");
  }
  return out;
}

// What the record of a disable or a removal says; nothing for a record of another change, or one
// whose first line a kill cut short (nothing had changed yet then).
struct ReadCompletion {
  DlcCompletion what = DlcCompletion::Disable;
  InstalledDlcState state;
  std::set<std::string> passed;
};

std::optional<ReadCompletion> read_completion(const std::string& text) {
  std::size_t end = text.find('\n');
  if (end == std::string::npos) return std::nullopt;
  auto first = nlohmann::json::parse(text.substr(0, end), nullptr, false);
  if (!first.is_object() || !first.contains("complete") || !first["complete"].is_string() || !first.contains("state")) {
    return std::nullopt;
  }
  const std::string what = first["complete"].get<std::string>();
  if (what != kCompleteDisable && what != kCompleteRemove) return std::nullopt;
  auto state = core::json::decode_text<InstalledDlcState>(first["state"].dump());
  if (!state) return std::nullopt;
  ReadCompletion out{what == kCompleteRemove ? DlcCompletion::Remove : DlcCompletion::Disable, std::move(*state), {}};
  for (std::size_t start = end + 1; start < text.size();) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    auto line = nlohmann::json::parse(text.substr(start, stop - start), nullptr, false);
    start = stop + 1;
    if (line.is_object() && line.contains("passed") && line["passed"].is_string()) out.passed.insert(line["passed"].get<std::string>());
  }
  return out;
}

// True when no component of root/relative but the last is a symbolic link.
bool no_link_before_last(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (auto it = relative.begin(); it != relative.end(); ++it) {
    if (std::next(it) == relative.end()) break;
    at /= *it;
    if (platform::is_symlink(at)) return false;
  }
  return true;
}

class PlaceUndo {
 public:
  PlaceUndo(const fs::path& instance_dir, std::string dlc_id, const platform::LogSink& log, const DlcChangeFaults& faults)
      : instance_dir_(instance_dir), dlc_id_(std::move(dlc_id)), saved_(journal_dir(instance_dir, dlc_id_) / kJournalSaved),
        log_(log), faults_(faults) {}

  // Puts the place back as it was before the change.
  std::optional<std::string> place(const NotedPlace& noted) {
    auto relative = core::safe_relative_path(noted.path);
    if (!relative || !no_link_before_last(instance_dir_, *relative)) return std::nullopt;  // never the record's own
    const fs::path target = instance_dir_ / *relative;
    if (noted.is_dir) {
      // Only an empty folder goes: whatever is in it now is someone's.
      (void)platform::remove_empty_dir_below(instance_dir_, *relative);
      return std::nullopt;
    }
    if (noted.was_other) return std::nullopt;
    std::error_code ec;
    const auto now = fs::symlink_status(target, ec).type();
    const bool is_launchers = noted.path.starts_with(".quenvar/");
    const std::optional<std::string> held = now == fs::file_type::regular ? internal::plain_file_sha256(target) : std::nullopt;
    const bool left_by_change = held && noted.afters.contains(*held);
    if (!noted.kept) {
      // Nothing was there: what the change put there goes, anything else stays.
      if (now == fs::file_type::regular && (is_launchers || left_by_change)) {
        if (auto refused = blocked(target)) return refused;
        fs::remove(target, ec);
        if (ec) return ec.message();
      }
      return std::nullopt;
    }
    const fs::path kept = saved_ / *noted.kept;
    if (!fs::exists(fs::symlink_status(kept, ec))) return std::nullopt;  // never changed, or put back already
    const std::optional<std::string> was = internal::plain_file_sha256(kept);
    if (held && held == was) {
      // Still what it was: nothing to write there, which may not be writable.
      fs::remove(kept, ec);
      return std::nullopt;
    }
    if (now == fs::file_type::not_found || (now == fs::file_type::regular && (is_launchers || left_by_change))) {
      if (auto refused = blocked(target)) return refused;
      fs::rename(kept, target, ec);
      if (ec) return ec.message();
      return std::nullopt;
    }
    // Someone else wrote the place since: theirs stays, and what was there before the change
    // goes beside it unless a DLC's package holds it.
    if (!is_launchers && was && !contents().contains({noted.path, *was})) {
      const SetAsideOriginal aside{noted.path, dlc_set_aside_path(target, dlc_id_)};
      if (auto refused = blocked(aside.moved_to)) return refused;
      fs::rename(kept, aside.moved_to, ec);
      if (ec) return ec.message();
      internal::log_line(log_, dlc_set_aside_line(aside, dlc_id_));
      return std::nullopt;
    }
    fs::remove(kept, ec);
    return std::nullopt;
  }

 private:
  std::optional<std::string> blocked(const fs::path& place) const {
    if (!faults_.put_back_error) return std::nullopt;
    if (int code = faults_.put_back_error(place); code != 0) return internal::os_error_text(code);
    return std::nullopt;
  }

  const std::set<std::pair<std::string, std::string>>& contents() {
    if (!contents_) contents_ = every_dlc_content(instance_dir_, dlc_id_);
    return *contents_;
  }

  const fs::path& instance_dir_;
  std::string dlc_id_;
  fs::path saved_;
  const platform::LogSink& log_;
  const DlcChangeFaults& faults_;
  std::optional<std::set<std::pair<std::string, std::string>>> contents_;
};

// Drops the record first, so a kill during the rest leaves nothing to replay.
void drop_record(const fs::path& folder) {
  std::error_code ec;
  fs::remove(folder / kJournalRecord, ec);
  (void)platform::remove_all_no_follow(folder);
}

// Finishes or undoes the change recorded in the DLC folder `dlc_id`. `left` says a killed process
// left it (a line is logged), else the change's own failure undoes it.
Result<void> settle_record(const fs::path& instance_dir, const std::string& dlc_id, bool left, const platform::LogSink& log,
                           const DlcChangeFaults& faults = {}) {
  const fs::path folder = journal_dir(instance_dir, dlc_id);
  auto text = platform::read_file(folder / kJournalRecord);
  if (!text && text.error().code != ENOENT) {
    return fail(ErrorKind::Io, fmt::format("恢复中断的 DLC 操作失败 {}: {}", (folder / kJournalRecord).string(), text.error().message));
  }
  const ReadRecord record = read_record_lines(text ? *text : std::string());
  if (left) {
    // A killed process leaves its temporary files beside the places it wrote.
    std::set<fs::path> parents;
    for (const NotedPlace& place : record.places) {
      if (auto relative = core::safe_relative_path(place.path)) parents.insert((instance_dir / *relative).parent_path());
    }
    for (const fs::path& parent : parents) core::remove_stale_temp_files(parent);
  }
  const fs::path state_file = dlc_state_dir(instance_dir, dlc_id) / "state.json";
  if (record.state_after && internal::plain_file_sha256(state_file) == *record.state_after) {
    for (const std::string& line : record.lines) internal::log_line(log, line);
    if (left) internal::log_line(log, fmt::format("[DLC] 已完成中断的 DLC {} 操作", dlc_id));
    drop_record(folder);
    return {};
  }
  // Every place is put back that can be: one that cannot does not keep the others as the change
  // left them. The record stays while any failed, and the next change tries again.
  PlaceUndo undo(instance_dir, dlc_id, log, faults);
  std::optional<Error> first_failure;
  for (auto it = record.places.rbegin(); it != record.places.rend(); ++it) {
    auto err = undo.place(*it);
    if (err && !first_failure) {
      first_failure = Error{ErrorKind::Io, fmt::format("恢复中断的 DLC 操作失败 {}: {}", (instance_dir / it->path).string(), *err)};
    }
  }
  if (first_failure) return tl::unexpected(std::move(*first_failure));
  if (left) internal::log_line(log, fmt::format("[DLC] 已撤销未完成的 DLC {} 操作", dlc_id));
  drop_record(folder);
  return {};
}

}  // namespace

DlcJournal::DlcJournal(fs::path instance_dir, std::string dlc_id, DlcChangeFaults faults, int record)
    : instance_dir_(std::move(instance_dir)), dlc_id_(std::move(dlc_id)), faults_(std::move(faults)), record_(record) {}

DlcJournal::DlcJournal(DlcJournal&& other) noexcept
    : instance_dir_(std::move(other.instance_dir_)),
      dlc_id_(std::move(other.dlc_id_)),
      faults_(std::move(other.faults_)),
      record_(std::exchange(other.record_, -1)),
      steps_(other.steps_),
      notes_(other.notes_),
      stopped_(other.stopped_),
      noted_(std::move(other.noted_)),
      lines_(std::move(other.lines_)),
      completion_(other.completion_),
      completion_state_(std::move(other.completion_state_)),
      passed_(std::move(other.passed_)) {}

DlcJournal::~DlcJournal() {
  if (record_ >= 0) ::close(record_);
}

Result<DlcJournal> DlcJournal::begin(const fs::path& instance_dir, std::string_view dlc_id, DlcChangeFaults faults) {
  const fs::path folder = journal_dir(instance_dir, dlc_id);
  std::error_code ec;
  fs::create_directories(folder / kJournalSaved, ec);
  if (ec) return tl::unexpected(record_error(ec.message()));
  const fs::path record = folder / kJournalRecord;
  int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return tl::unexpected(record_error(fmt::format("{}: {}", record.string(), internal::os_error_text(errno))));
  return DlcJournal(instance_dir, std::string(dlc_id), std::move(faults), fd);
}

Result<DlcJournal> DlcJournal::begin_completion(const fs::path& instance_dir, std::string_view dlc_id, DlcCompletion what,
                                                const InstalledDlcState& state, DlcChangeFaults faults) {
  const fs::path folder = journal_dir(instance_dir, dlc_id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return tl::unexpected(record_error(ec.message()));
  const fs::path record = folder / kJournalRecord;
  int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return tl::unexpected(record_error(fmt::format("{}: {}", record.string(), internal::os_error_text(errno))));
  DlcJournal journal(instance_dir, std::string(dlc_id), std::move(faults), fd);
  journal.completion_ = what;
  journal.completion_state_ = state;
  nlohmann::ordered_json first;
  first["complete"] = std::string(what == DlcCompletion::Remove ? kCompleteRemove : kCompleteDisable);
  first["state"] = to_json(state);
  if (auto n = journal.note(first.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); !n) {
    // Nothing has changed: no record, nothing to complete.
    ::close(std::exchange(journal.record_, -1));
    drop_record(folder);
    return tl::unexpected(n.error());
  }
  return journal;
}

Result<std::optional<DlcJournal>> DlcJournal::take_up(const fs::path& instance_dir, std::string_view dlc_id,
                                                      const platform::LogSink& log) {
  const std::string id(dlc_id);
  const fs::path record = journal_dir(instance_dir, id) / kJournalRecord;
  auto text = platform::read_file(record);
  std::optional<ReadCompletion> completion;
  if (text) completion = read_completion(*text);
  if (!completion) {
    if (auto settled = settle_record(instance_dir, id, true, log); !settled) return tl::unexpected(settled.error());
    return std::optional<DlcJournal>();
  }
  // A killed state write leaves its temporary file beside the state.
  core::remove_stale_temp_files(dlc_state_dir(instance_dir, id));
  int fd = ::open(record.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return tl::unexpected(record_error(fmt::format("{}: {}", record.string(), internal::os_error_text(errno))));
  DlcJournal journal(instance_dir, id, {}, fd);
  journal.completion_ = completion->what;
  journal.completion_state_ = std::move(completion->state);
  journal.passed_ = std::move(completion->passed);
  return std::optional<DlcJournal>(std::move(journal));
}

fs::path DlcJournal::record_path() const { return journal_dir(instance_dir_, dlc_id_) / kJournalRecord; }

bool DlcJournal::passed(std::string_view stage) const { return passed_.contains(std::string(stage)); }

Result<void> DlcJournal::pass(std::string_view stage) {
  if (auto s = step(); !s) return s;
  nlohmann::ordered_json entry;
  entry["passed"] = std::string(stage);
  if (auto n = note(entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); !n) return n;
  passed_.insert(std::string(stage));
  return {};
}

Result<void> DlcJournal::step() {
  if (stopped_ || (faults_.proceed && !faults_.proceed(steps_++))) {
    stopped_ = true;
    return fail(ErrorKind::Cancelled, "DLC 操作已中断");
  }
  return {};
}

Result<void> DlcJournal::note(const std::string& line) {
  const std::string text = line + "\n";
  const fs::path record = record_path();
  if (faults_.record_error) {
    if (int code = faults_.record_error(); code != 0) {
      return tl::unexpected(record_error(fmt::format("cannot write {}: {}", record.string(), internal::os_error_text(code))));
    }
  }
  if (auto w = platform::write_all(record_, std::as_bytes(std::span(text.data(), text.size())), record); !w) {
    return tl::unexpected(record_error(w.error().message));
  }
  ++notes_;
  return {};
}

Result<void> DlcJournal::note_file(const fs::path& path, std::optional<std::string> after, std::string line,
                                   bool is_state) {
  if (auto s = step(); !s) return s;
  if (completion_) return {};
  const std::string relative = path.lexically_relative(instance_dir_).generic_string();
  nlohmann::ordered_json entry;
  entry["file"] = relative;
  std::optional<fs::path> keep_as;
  if (!noted_.contains(relative)) {
    noted_.emplace(relative, notes_);
    std::error_code ec;
    const auto kind = fs::symlink_status(path, ec).type();
    if (kind == fs::file_type::regular) {
      entry["kept"] = std::to_string(notes_);
      keep_as = journal_dir(instance_dir_, dlc_id_) / kJournalSaved / std::to_string(notes_);
    } else if (kind != fs::file_type::not_found) {
      entry["other"] = true;
    }
  }
  entry["after"] = after ? nlohmann::ordered_json(*after) : nlohmann::ordered_json(nullptr);
  if (!line.empty()) entry["line"] = line;
  if (is_state) entry["state"] = true;
  if (auto n = note(entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); !n) return n;
  if (keep_as) {
    if (auto err = keep_copy(path, *keep_as)) return tl::unexpected(record_error(fmt::format("{}: {}", path.string(), *err)));
  }
  if (!line.empty()) lines_.push_back(std::move(line));
  return {};
}

Result<void> DlcJournal::will_change(const fs::path& path, std::optional<std::string> after, std::string line) {
  return note_file(path, std::move(after), std::move(line), false);
}

Result<void> DlcJournal::will_make_dirs(const fs::path& root, const fs::path& relative) {
  if (completion_) return step();
  fs::path at = root;
  std::error_code ec;
  for (const fs::path& part : relative) {
    at /= part;
    if (fs::exists(fs::symlink_status(at, ec))) continue;
    if (auto s = step(); !s) return s;
    nlohmann::ordered_json entry;
    entry["dir"] = at.lexically_relative(instance_dir_).generic_string();
    if (auto n = note(entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); !n) return n;
  }
  return {};
}

Result<void> DlcJournal::will_write_state(const InstalledDlcState& state) {
  const std::string text = core::json::dump_pretty(to_json(state));
  return note_file(dlc_state_dir(instance_dir_, state.dlc_id) / "state.json",
                   core::sha_hex(core::DigestKind::Sha256, text), {}, true);
}

Result<void> DlcJournal::finish(const platform::LogSink& log) {
  if (auto s = step(); !s) return s;
  ::close(std::exchange(record_, -1));
  drop_record(journal_dir(instance_dir_, dlc_id_));
  for (const std::string& line : lines_) internal::log_line(log, line);
  return {};
}

Result<void> DlcJournal::undo(const platform::LogSink& log) {
  if (stopped_) return {};
  if (record_ >= 0) ::close(std::exchange(record_, -1));
  return settle_record(instance_dir_, dlc_id_, false, log, faults_);
}

std::vector<std::string> dlc_folders_with_records(const fs::path& instance_dir) {
  std::vector<std::string> out;
  auto names = platform::list_dir_sorted(dlc_root(instance_dir));
  if (!names) return out;  // no DLC root: nothing was ever changed
  for (const std::string& name : *names) {
    if (auto id = checked_dlc_id(name); !id || *id != name) continue;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(journal_dir(instance_dir, name), ec))) out.push_back(name);
  }
  return out;
}

}  // namespace vornic::packs
