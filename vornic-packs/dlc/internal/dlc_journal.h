#pragma once
// The journal of a DLC change in progress, kept in the DLC's own folder as "unfinished". An
// install, an update or an enable notes, before each file or folder of the instance changes,
// that it will, and keeps what the file held: one that fails is undone from it, and one that a
// killed process left is finished or undone by the next change of the instance before anything
// else (recover_unfinished_dlc_changes). Its state is written last: a change whose new state is
// on disk is finished, any other is undone, so the list, which only reads the states, shows each
// DLC as the next change will find it. A disable or a removal records first what it is about to
// do, from which state: it only takes files out, puts originals back and deletes the launcher's
// own files, which can run again from where it stopped (the layer record announces its steps), so
// one that stops is completed by the next change, never undone; it writes its state (or deletes it) first,
// so the list shows the DLC as the next change will leave it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/dlc/dlc_operations.h"
#include "vornic-packs/dlc/dlc_state.h"
#include "vornic-packs/error.h"
#include "vornic-packs/internal/journal.h"

namespace vornic::packs {

// The folder of a DLC's folder that holds the journal (and what it keeps).
inline constexpr std::string_view kDlcRecordFolder = "unfinished";

// What a journal that completes its change is about to do.
enum class DlcCompletion { Disable, Remove };

class DlcJournal {
 public:
  // Starts the journal of a change of the DLC `dlc_id` (checked) in `instance_dir`; nothing of
  // the instance has changed yet, and a journal that cannot be started leaves no part of its
  // folder. "记录 DLC 操作失败: {e}".
  static Result<DlcJournal> begin(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                  DlcChangeFaults faults = {});

  // Starts the journal of a disable or a removal (`what`) of the DLC `dlc_id` (checked) from its
  // state `state`, before anything changes; the change's steps are then only where a test stops
  // it. "记录 DLC 操作失败: {e}".
  static Result<DlcJournal> begin_completion(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                             DlcCompletion what, const InstalledDlcState& state,
                                             DlcChangeFaults faults = {});

  // Takes up the journal that a killed process left in the DLC folder `dlc_id`: an install's,
  // update's or enable's is finished or undone here (as undo says, with a line on `log`) and
  // yields nothing; a disable's or a removal's yields the journal, for the caller to complete the
  // change with (completion()), which a test's `faults.proceed` may stop as a kill would. "恢复中断的 DLC 操作失败 {path}: {e}", "记录 DLC 操作失败: {e}".
  static Result<std::optional<DlcJournal>> take_up(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                                   const platform::LogSink& log, const DlcChangeFaults& faults = {});

  DlcJournal(DlcJournal&& other) noexcept = default;
  DlcJournal& operator=(DlcJournal&&) = delete;
  DlcJournal(const DlcJournal&) = delete;
  DlcJournal& operator=(const DlcJournal&) = delete;
  ~DlcJournal() = default;

  // Before the file `path` inside the instance is written, replaced or deleted: notes it and, the
  // first time, keeps what it holds. `after` is the SHA-256 of what the change leaves there (none
  // when it leaves nothing there, or the place is the launcher's own); `line` goes to the log once
  // the change is kept (at once for a completion). A completion notes nothing: each of these
  // calls is only where a test stops it. "记录 DLC 操作失败: {e}".
  Result<void> will_change(const std::filesystem::path& path, std::optional<std::string> after, std::string line = {});

  // Before root/relative (inside the instance) is made: notes each folder on the way that is not
  // there yet.
  Result<void> will_make_dirs(const std::filesystem::path& root, const std::filesystem::path& relative);

  // Before the DLC's new state is written, the last step of an install, an update or an enable:
  // once the state file holds it, the change counts as made.
  Result<void> will_write_state(const InstalledDlcState& state);

  // Keeps the change: drops the journal with what it kept, and gives the change's lines to `log`.
  // Fails only when a test stops the change here (DlcChangeFaults::proceed): the journal stays.
  Result<void> finish(const platform::LogSink& log);

  // Undoes every step noted, newest first, and drops the journal (and the DLC's folder, when that
  // leaves it empty: an undone first install). A place that still holds what was kept is not
  // written (the kept copy goes); a file changed meanwhile by someone else is
  // kept, and what the change had kept of it is set aside beside it (dlc_set_aside_path) when the
  // layer record, as it was before the change, says it was the player's. A place that cannot be
  // put back does not stop the others: the first failure is the answer, and the journal stays for
  // the next change, which tries again first. A kept copy that cannot be renamed into place
  // across file systems is copied there (internal/move_file.h), the copy's place on record
  // before, so an undo run again after a kill finds it; a place beside the file that refuses
  // the copy for good sends it to the set-aside folder. "恢复中断的 DLC 操作失败 {path}: {e}".
  Result<void> undo(const platform::LogSink& log);

  const DlcChangeFaults& faults() const { return faults_; }
  // The test seam of the writes of this change (DlcChangeFaults::write_error).
  const std::function<int()>& write_error() const { return faults_.write_error; }

  // What a journal of a disable or a removal completes, and the DLC's state it started from;
  // nothing for a change that is undone when it fails.
  std::optional<DlcCompletion> completion() const { return completion_; }
  const InstalledDlcState& completion_state() const { return completion_state_; }

 private:
  DlcJournal(std::filesystem::path instance_dir, std::string dlc_id, DlcChangeFaults faults, internal::Journal file);
  Result<void> step();
  Result<void> note(const nlohmann::ordered_json& line);
  Result<void> note_file(const std::filesystem::path& path, std::optional<std::string> after, std::string line,
                         bool is_state);

  std::filesystem::path instance_dir_;
  std::string dlc_id_;
  DlcChangeFaults faults_;
  std::optional<internal::Journal> file_;  // appended to; none once finished or undone
  std::size_t steps_ = 0;    // steps asked of faults_.proceed
  std::size_t notes_ = 0;    // lines in the journal; names what is kept
  bool stopped_ = false;     // a test stopped the change as a kill would: nothing more is done
  std::map<std::string, std::size_t> noted_;  // relative paths noted, with their first line
  std::vector<std::string> lines_;
  std::optional<DlcCompletion> completion_;
  InstalledDlcState completion_state_;
};

// The DLC folders of the instance that hold the journal of a change, in name order, each name a
// checked DLC id.
std::vector<std::string> dlc_folders_with_records(const std::filesystem::path& instance_dir);

// The journal's seams of a change's faults: a record line's write error and the syncs.
internal::JournalSeams dlc_journal_seams(const DlcChangeFaults& faults);

}  // namespace vornic::packs
