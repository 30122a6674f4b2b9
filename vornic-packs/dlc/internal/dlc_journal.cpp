#include "vornic-packs/dlc/internal/dlc_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/filesystem.h"
#include "vornic-core/instance_folder.h"
#include "vornic-core/json.h"
#include "vornic-core/pack_path.h"
#include "vornic-core/sha.h"
#include "vornic-core/sink.h"
#include "vornic-packs/dlc/internal/dlc_layers.h"
#include "vornic-packs/dlc/internal/dlc_set_aside.h"
#include "vornic-packs/internal/log_line.h"
#include "vornic-packs/internal/move_file.h"
#include "vornic-packs/internal/no_follow_dirs.h"
#include "vornic-packs/internal/no_follow_walk.h"
#include "vornic-packs/internal/os_error.h"
#include "vornic-packs/internal/plain_file_digest.h"
#include "vornic-packs/internal/replace_file.h"

namespace vornic::packs {

namespace fs = std::filesystem;
namespace json = core::json;

namespace {

// The journal's lines, one JSON object each. Of a change that is undone when it fails:
//   {"dir": P}                          the folder P is about to be made
//   {"file": P, "kept": N, "after": D}  the file P is about to change, what it held kept as
//                                       "saved/N" (no "kept": nothing was there; "other": a
//                                       folder or link was, which the change never replaces)
// with "after" the SHA-256 of what the change leaves there or null, and optional "line" (the log
// line of the change) and "state" (the DLC's state file, the last step). P is relative to the
// instance, "/" between components. Of an undo:
//   {"aside": P, "to": Q}               what was kept of P is about to be copied to Q, across
//                                       file systems (its source goes after) Of a disable or a removal, completed once begun:
//   {"complete": "disable" or "remove", "state": S}   the first line: the change and the state S
//                                                     it starts from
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

std::optional<std::string> text_of(const json::Value& line, std::string_view key) {
  const json::Value* v = line.find(key);
  if (!v || v->kind() != json::Value::Kind::String) return std::nullopt;
  return v->as_string();
}

// One place the journal names, with everything the journal says of it.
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
  std::map<std::string, std::string> asides;  // path -> where an undo copied what it kept of it
};

void read_place_line(const json::Value& line, ReadRecord& out, std::map<std::string, std::size_t>& index) {
  if (const auto aside = text_of(line, "aside"), to = text_of(line, "to"); aside && to) {
    out.asides[*aside] = *to;
    return;
  }
  const auto dir = text_of(line, "dir");
  const auto file = text_of(line, "file");
  if (!dir && !file) return;
  out.state_after.reset();
  const std::string path = dir ? *dir : *file;
  auto [at, fresh] = index.emplace(path, out.places.size());
  if (fresh) out.places.push_back(NotedPlace{path, dir.has_value(), text_of(line, "kept"), line.find("other") != nullptr, {}});
  NotedPlace& place = out.places[at->second];
  const std::optional<std::string> after = text_of(line, "after");
  if (after) place.afters.insert(*after);
  if (auto said = text_of(line, "line")) out.lines.push_back(*said);
  if (line.find("state")) out.state_after = after.value_or("");
}

// A line that cannot be read (the last one, cut short by a kill) names no step that began.
ReadRecord read_record_lines(const std::vector<json::Value>& lines) {
  ReadRecord out;
  std::map<std::string, std::size_t> index;
  for (const json::Value& line : lines) {
    if (line.kind() == json::Value::Kind::Object) read_place_line(line, out, index);
  }
  return out;
}

// What the journal of a disable or a removal says; nothing for a journal of another change, or
// one whose first line a kill cut short (nothing had changed yet then).
struct ReadCompletion {
  DlcCompletion what = DlcCompletion::Disable;
  InstalledDlcState state;
};

std::optional<ReadCompletion> read_completion(const std::vector<json::Value>& lines) {
  if (lines.empty() || lines.front().kind() != json::Value::Kind::Object) return std::nullopt;
  const auto what = text_of(lines.front(), "complete");
  const json::Value* state_value = lines.front().find("state");
  if (!what || !state_value || (*what != kCompleteDisable && *what != kCompleteRemove)) return std::nullopt;
  InstalledDlcState state;
  if (!json::decode_value(*state_value, state)) return std::nullopt;
  return ReadCompletion{*what == kCompleteRemove ? DlcCompletion::Remove : DlcCompletion::Disable, std::move(state)};
}

// True when no component of root/relative but the last is a symbolic link.
bool no_link_before_last(const fs::path& root, const fs::path& relative) {
  return !internal::first_link_below(root, relative.parent_path());
}

// Whose content the place held before the change, by the layer record as it was then: the
// player's unless a DLC's layer with those bytes was on top.
class LayersBefore {
 public:
  LayersBefore(const fs::path& instance_dir, const fs::path& saved, const ReadRecord& record) {
    const std::string file = dlc_layers_file(instance_dir).lexically_relative(instance_dir).generic_string();
    fs::path source = dlc_layers_file(instance_dir);
    for (const NotedPlace& place : record.places) {
      if (place.path == file) source = place.kept ? saved / *place.kept : fs::path();
    }
    auto text = source.empty() ? tl::unexpected(platform::Error{}) : platform::read_file(source);
    if (text) layers_ = json::decode_text<DlcLayers>(*text).value_or(DlcLayers{});
  }
  bool players(const std::string& path, const std::string& sha256) const {
    auto it = layers_.paths.find(path);
    if (it == layers_.paths.end() || it->second.empty()) return true;
    return !(it->second.back().dlc && it->second.back().sha256 == sha256);
  }

 private:
  DlcLayers layers_;
};

class PlaceUndo {
 public:
  PlaceUndo(const fs::path& instance_dir, std::string dlc_id, const ReadRecord& record, const platform::LogSink& log,
            const DlcChangeFaults& faults)
      : instance_dir_(instance_dir), dlc_id_(std::move(dlc_id)), saved_(journal_dir(instance_dir, dlc_id_) / kJournalSaved),
        before_(instance_dir, saved_, record), asides_(record.asides), log_(log), faults_(faults) {}

  // Puts the place back as it was before the change.
  std::optional<std::string> place(const NotedPlace& noted) {
    auto relative = core::read_recorded_pack_path(noted.path);
    if (!relative || !no_link_before_last(instance_dir_, *relative)) return std::nullopt;  // never the journal's own
    const fs::path target = instance_dir_ / *relative;
    if (noted.is_dir) {
      // Only an empty folder goes: whatever is in it now is someone's.
      (void)platform::remove_empty_dir_below(instance_dir_, *relative);
      return std::nullopt;
    }
    if (noted.was_other) return std::nullopt;
    std::error_code ec;
    const auto now = fs::symlink_status(target, ec).type();
    const bool is_launchers = core::is_launcher_state_path(noted.path);
    const std::optional<std::string> held = now == fs::file_type::regular ? internal::plain_file_sha256(target) : std::nullopt;
    const bool left_by_change = held && noted.afters.contains(*held);
    if (!noted.kept) return remove_made(target, now, is_launchers || left_by_change);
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
      const int code = internal::rename_file(kept, target, faults_.rename_error);
      if (code == EXDEV) {
        // Run again after a kill before the source went, the place holds what was kept: the
        // kept copy only goes then.
        if (auto err = internal::copy_synced(kept, target)) return err;
        fs::remove(kept, ec);
        return std::nullopt;
      }
      if (code != 0) return internal::os_error_text(code);
      return std::nullopt;
    }
    // Someone else wrote the place since: theirs stays, and what was there before the change
    // goes beside it when it was the player's.
    if (!is_launchers && was && before_.players(noted.path, *was)) return set_aside(noted.path, kept, target);
    fs::remove(kept, ec);
    return std::nullopt;
  }

 private:
  // Nothing was there: what the change put there goes, anything else stays.
  std::optional<std::string> remove_made(const fs::path& target, fs::file_type now, bool made) {
    if (now != fs::file_type::regular || !made) return std::nullopt;
    if (auto refused = blocked(target)) return refused;
    std::error_code ec;
    fs::remove(target, ec);
    if (ec) return ec.message();
    return std::nullopt;
  }

  std::optional<std::string> set_aside(const std::string& path, const fs::path& kept, const fs::path& target) {
    std::error_code ec;
    if (auto copied = asides_.find(path); copied != asides_.end() && fs::exists(fs::symlink_status(instance_dir_ / copied->second, ec))) {
      // An undo killed before the source went had copied it there already.
      fs::remove(kept, ec);
      internal::log_line(log_, dlc_set_aside_line({path, instance_dir_ / copied->second}, dlc_id_));
      return std::nullopt;
    }
    const SetAsideOriginal aside{path, dlc_set_aside_path(target, dlc_id_)};
    int code = faults_.put_back_error ? faults_.put_back_error(aside.moved_to) : 0;
    if (code == 0) code = internal::rename_file(kept, aside.moved_to, faults_.rename_error);
    if (code == EXDEV) {
      if (auto noted = note_aside(path, aside.moved_to)) return noted;
      if (auto err = internal::copy_synced(kept, aside.moved_to)) return err;
      fs::remove(kept, ec);
    } else if (code == ENAMETOOLONG || code == ENOTDIR) {
      // The place refuses it for good: it goes to the set-aside folder, never lost.
      return stow(path, kept, code);
    } else if (code != 0) {
      return internal::os_error_text(code);
    }
    internal::log_line(log_, dlc_set_aside_line(aside, dlc_id_));
    return std::nullopt;
  }

  std::optional<std::string> stow(const std::string& path, const fs::path& kept, int code) {
    const fs::path to = dlc_stow_path(instance_dir_, dlc_id_, path);
    std::error_code ec;
    if (auto err = internal::make_folder_no_follow(instance_dir_, to.parent_path())) return err;
    if (int moved = internal::rename_file(kept, to, faults_.rename_error); moved == EXDEV) {
      if (auto noted = note_aside(path, to)) return noted;
      if (auto err = internal::copy_synced(kept, to)) return err;
      fs::remove(kept, ec);
    } else if (moved != 0) {
      return internal::os_error_text(moved);
    }
    internal::log_line(log_, dlc_stow_line(path, to, dlc_stow_reason_refused(internal::os_error_text(code))));
    return std::nullopt;
  }

  // Where a copy across file systems goes, on record before it is there.
  std::optional<std::string> note_aside(const std::string& path, const fs::path& to) {
    auto file = internal::Journal::open(journal_dir(instance_dir_, dlc_id_) / kJournalRecord, false, dlc_journal_seams(faults_));
    if (!file) return file.error();
    nlohmann::ordered_json line;
    line["aside"] = path;
    line["to"] = to.lexically_relative(instance_dir_).generic_string();
    if (auto w = file->append(line); !w) return w.error();
    asides_[path] = line["to"].get<std::string>();
    return std::nullopt;
  }

  std::optional<std::string> blocked(const fs::path& place) const {
    if (!faults_.put_back_error) return std::nullopt;
    if (int code = faults_.put_back_error(place); code != 0) return internal::os_error_text(code);
    return std::nullopt;
  }

  const fs::path& instance_dir_;
  std::string dlc_id_;
  fs::path saved_;
  LayersBefore before_;
  std::map<std::string, std::string> asides_;
  const platform::LogSink& log_;
  const DlcChangeFaults& faults_;
};

// Drops the journal first, so a kill during the rest leaves nothing to replay. Both are reached
// from the instance without following a link.
void drop_record(const fs::path& instance_dir, const fs::path& folder) {
  const fs::path relative = folder.lexically_relative(instance_dir);
  (void)platform::remove_file_below(instance_dir, relative / kJournalRecord);
  if (!internal::first_link_below(instance_dir, relative)) (void)internal::sync_folder(folder);
  (void)platform::remove_all_below(instance_dir, relative);
}

// Every place put back that can be: one that cannot does not keep the others as the change left
// them. The first failure, if any.
std::optional<Error> undo_places(const fs::path& instance_dir, const std::string& dlc_id, const ReadRecord& record,
                                 const platform::LogSink& log, const DlcChangeFaults& faults) {
  PlaceUndo undo(instance_dir, dlc_id, record, log, faults);
  std::optional<Error> first_failure;
  for (auto it = record.places.rbegin(); it != record.places.rend(); ++it) {
    auto err = undo.place(*it);
    if (err && !first_failure) {
      first_failure = Error{ErrorKind::Io, fmt::format("恢复中断的 DLC 操作失败 {}: {}", (instance_dir / it->path).string(), *err)};
    }
  }
  return first_failure;
}

// Finishes or undoes the change journaled in the DLC folder `dlc_id`. `left` says a killed
// process left it (a line is logged), else the change's own failure undoes it.
Result<void> settle_record(const fs::path& instance_dir, const std::string& dlc_id, bool left, const platform::LogSink& log,
                           const DlcChangeFaults& faults = {}) {
  const fs::path folder = journal_dir(instance_dir, dlc_id);
  auto lines = internal::read_journal(folder / kJournalRecord);
  if (!lines) {
    return fail(ErrorKind::Io, fmt::format("恢复中断的 DLC 操作失败 {}: {}", (folder / kJournalRecord).string(), lines.error()));
  }
  const ReadRecord record = read_record_lines(*lines);
  if (left) {
    // A killed process leaves its temporary files beside the places it wrote.
    std::set<fs::path> parents;
    for (const NotedPlace& place : record.places) {
      auto relative = core::read_recorded_pack_path(place.path);
      if (relative && no_link_before_last(instance_dir, *relative)) parents.insert((instance_dir / *relative).parent_path());
    }
    for (const fs::path& parent : parents) core::remove_stale_temp_files(parent);
  }
  const fs::path state_file = dlc_state_dir(instance_dir, dlc_id) / "state.json";
  if (record.state_after && internal::plain_file_sha256(state_file) == *record.state_after) {
    for (const std::string& line : record.lines) internal::log_line(log, line);
    if (left) internal::log_line(log, fmt::format("[DLC] 已完成中断的 DLC {} 操作", dlc_id));
    drop_record(instance_dir, folder);
    return {};
  }
  // The journal stays while any place failed, and the next change tries again.
  if (auto failed = undo_places(instance_dir, dlc_id, record, log, faults)) return tl::unexpected(std::move(*failed));
  if (left) internal::log_line(log, fmt::format("[DLC] 已撤销未完成的 DLC {} 操作", dlc_id));
  drop_record(instance_dir, folder);
  // An undone first install leaves its DLC's folder empty, and no command needs it.
  ::rmdir(dlc_state_dir(instance_dir, dlc_id).c_str());
  return {};
}

Result<internal::Journal> open_journal(const fs::path& folder, bool create, const DlcChangeFaults& faults) {
  auto file = internal::Journal::open(folder / kJournalRecord, create, dlc_journal_seams(faults));
  if (!file) return tl::unexpected(record_error(file.error()));
  return std::move(*file);
}

}  // namespace

internal::JournalSeams dlc_journal_seams(const DlcChangeFaults& faults) {
  return internal::JournalSeams{faults.record_error, faults.synced};
}

DlcJournal::DlcJournal(fs::path instance_dir, std::string dlc_id, DlcChangeFaults faults, internal::Journal file)
    : instance_dir_(std::move(instance_dir)), dlc_id_(std::move(dlc_id)), faults_(std::move(faults)), file_(std::move(file)) {}

Result<DlcJournal> DlcJournal::begin(const fs::path& instance_dir, std::string_view dlc_id, DlcChangeFaults faults) {
  const fs::path folder = journal_dir(instance_dir, dlc_id);
  // A journal that cannot be started leaves no part of its folder: nothing has changed yet.
  if (auto err = internal::make_folder_no_follow(instance_dir, folder / kJournalSaved)) {
    drop_record(instance_dir, folder);
    return tl::unexpected(record_error(*err));
  }
  auto file = open_journal(folder, true, faults);
  if (!file) {
    drop_record(instance_dir, folder);
    return tl::unexpected(file.error());
  }
  return DlcJournal(instance_dir, std::string(dlc_id), std::move(faults), std::move(*file));
}

Result<DlcJournal> DlcJournal::begin_completion(const fs::path& instance_dir, std::string_view dlc_id, DlcCompletion what,
                                                const InstalledDlcState& state, DlcChangeFaults faults) {
  const fs::path folder = journal_dir(instance_dir, dlc_id);
  if (auto err = internal::make_folder_no_follow(instance_dir, folder)) {
    drop_record(instance_dir, folder);
    return tl::unexpected(record_error(*err));
  }
  auto file = open_journal(folder, true, faults);
  if (!file) {
    drop_record(instance_dir, folder);
    return tl::unexpected(file.error());
  }
  DlcJournal journal(instance_dir, std::string(dlc_id), std::move(faults), std::move(*file));
  journal.completion_ = what;
  journal.completion_state_ = state;
  nlohmann::ordered_json first;
  first["complete"] = std::string(what == DlcCompletion::Remove ? kCompleteRemove : kCompleteDisable);
  first["state"] = to_json(state);
  if (auto n = journal.note(first); !n) {
    // Nothing has changed: no journal, nothing to complete.
    journal.file_.reset();
    drop_record(instance_dir, folder);
    return tl::unexpected(n.error());
  }
  return journal;
}

Result<std::optional<DlcJournal>> DlcJournal::take_up(const fs::path& instance_dir, std::string_view dlc_id,
                                                      const platform::LogSink& log, const DlcChangeFaults& faults) {
  const std::string id(dlc_id);
  const fs::path folder = journal_dir(instance_dir, id);
  auto lines = internal::read_journal(folder / kJournalRecord);
  std::optional<ReadCompletion> completion;
  if (lines) completion = read_completion(*lines);
  if (!completion) {
    if (auto settled = settle_record(instance_dir, id, true, log, {{}, {}, {}, faults.put_back_error, {}, faults.rename_error}); !settled) return tl::unexpected(settled.error());
    return std::optional<DlcJournal>();
  }
  // A killed state write leaves its temporary file beside the state.
  if (!internal::first_link_below(instance_dir, dlc_state_dir(instance_dir, id).lexically_relative(instance_dir))) {
    core::remove_stale_temp_files(dlc_state_dir(instance_dir, id));
  }
  auto file = open_journal(folder, false, faults);
  if (!file) return tl::unexpected(file.error());
  // A test may stop the completion as a kill would (the next change takes it up again); it never
  // fails its writes but where a place fails.
  DlcJournal journal(instance_dir, id,
                     DlcChangeFaults{faults.proceed, {}, {}, faults.put_back_error, faults.synced, faults.rename_error},
                     std::move(*file));
  journal.completion_ = completion->what;
  journal.completion_state_ = std::move(completion->state);
  return std::optional<DlcJournal>(std::move(journal));
}

Result<void> DlcJournal::step() {
  if (stopped_ || (faults_.proceed && !faults_.proceed(steps_++))) {
    stopped_ = true;
    return fail(ErrorKind::Cancelled, "DLC 操作已中断");
  }
  return {};
}

Result<void> DlcJournal::note(const nlohmann::ordered_json& line) {
  if (!file_) return tl::unexpected(record_error("the journal is closed"));
  if (auto w = file_->append(line); !w) return tl::unexpected(record_error(w.error()));
  ++notes_;
  return {};
}

Result<void> DlcJournal::note_file(const fs::path& path, std::optional<std::string> after, std::string line, bool is_state) {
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
  if (auto n = note(entry); !n) return n;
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
  Result<void> noted;
  internal::walk_down(root, relative, [&](const fs::path& at, const fs::file_status& status) {
    if (fs::exists(status)) return true;
    if (noted = step(); !noted) return false;
    nlohmann::ordered_json entry;
    entry["dir"] = (root / at).lexically_relative(instance_dir_).generic_string();
    noted = note(entry);
    return noted.has_value();
  });
  return noted;
}

Result<void> DlcJournal::will_write_state(const InstalledDlcState& state) {
  const std::string text = json::dump_pretty(to_json(state));
  return note_file(dlc_state_dir(instance_dir_, state.dlc_id) / "state.json", core::sha_hex(core::DigestKind::Sha256, text), {},
                   true);
}

Result<void> DlcJournal::finish(const platform::LogSink& log) {
  if (auto s = step(); !s) return s;
  file_.reset();
  drop_record(instance_dir_, journal_dir(instance_dir_, dlc_id_));
  for (const std::string& line : lines_) internal::log_line(log, line);
  return {};
}

Result<void> DlcJournal::undo(const platform::LogSink& log) {
  if (stopped_) return {};
  file_.reset();
  return settle_record(instance_dir_, dlc_id_, false, log, faults_);
}

std::vector<std::string> dlc_folders_with_records(const fs::path& instance_dir) {
  std::vector<std::string> out;
  auto names = platform::list_dir_sorted(dlc_root(instance_dir));
  if (!names) return out;  // no DLC root: nothing was ever changed
  for (const std::string& name : *names) {
    if (auto id = checked_dlc_id(name); !id || *id != name) continue;
    // Only a journal reached through real folders is this instance's.
    const fs::path folder = journal_dir(instance_dir, name);
    std::error_code ec;
    if (!internal::first_link_below(instance_dir, folder.lexically_relative(instance_dir)) &&
        fs::is_directory(fs::symlink_status(folder, ec))) {
      out.push_back(name);
    }
  }
  return out;
}

}  // namespace vornic::packs
