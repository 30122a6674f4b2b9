#pragma once
// The record of a DLC change in progress (an install, an update or an enable), kept in the DLC's
// own folder as "unfinished": before each file or folder of the instance changes, the record says
// so, and keeps what the file held. A change that fails is undone from it; one that a killed
// process left is finished or undone by the next change of the instance before anything else
// (recover_unfinished_dlc_changes). The DLC's state is written last: a change whose new state is
// on disk is finished, any other is undone, so the list, which only reads the states, shows each
// DLC as the next change will find it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "vornic-packs/dlc_change_faults.h"
#include "vornic-packs/dlc_state.h"
#include "vornic-packs/error.h"

namespace vornic::packs {

class DlcJournal {
 public:
  // Starts the record of a change of the DLC `dlc_id` (checked) in `instance_dir`; nothing of
  // the instance has changed yet. "记录 DLC 操作失败: {e}".
  static Result<DlcJournal> begin(const std::filesystem::path& instance_dir, std::string_view dlc_id,
                                  DlcChangeFaults faults = {});

  DlcJournal(DlcJournal&& other) noexcept;
  DlcJournal& operator=(DlcJournal&&) = delete;
  DlcJournal(const DlcJournal&) = delete;
  DlcJournal& operator=(const DlcJournal&) = delete;
  ~DlcJournal();

  // Before the file `path` inside the instance is written, replaced or deleted: notes it and, the
  // first time, keeps what it holds. `after` is the SHA-256 of what the change leaves there (none
  // when it leaves nothing there, or the place is the launcher's own); `line` goes to the log once
  // the change is kept. "记录 DLC 操作失败: {e}".
  Result<void> will_change(const std::filesystem::path& path, std::optional<std::string> after, std::string line = {});

  // Before root/relative (inside the instance) is made: notes each folder on the way that is not
  // there yet.
  Result<void> will_make_dirs(const std::filesystem::path& root, const std::filesystem::path& relative);

  // Before the DLC's new state is written, the last step of every change: once the state file
  // holds it, the change counts as made.
  Result<void> will_write_state(const InstalledDlcState& state);

  // Keeps the change: drops the record with what it kept, and gives the change's lines to `log`.
  // Fails only when a test stops the change here (DlcChangeFaults::proceed): the record stays.
  Result<void> finish(const platform::LogSink& log);

  // Undoes every step noted, newest first, and drops the record; a failure leaves the record for
  // the next change. A file changed meanwhile by someone else is kept, and what the change had
  // kept of it is set aside beside it (dlc_set_aside_path) when no DLC's package holds it.
  // "恢复中断的 DLC 操作失败 {path}: {e}".
  Result<void> undo(const platform::LogSink& log);

  // The test seam of the writes of this change (DlcChangeFaults::write_error).
  const std::function<int()>& write_error() const { return faults_.write_error; }

 private:
  DlcJournal(std::filesystem::path instance_dir, std::string dlc_id, DlcChangeFaults faults, int record);
  Result<void> step();
  Result<void> note(const std::string& line);
  Result<void> note_file(const std::filesystem::path& path, std::optional<std::string> after, std::string line,
                         bool is_state);

  std::filesystem::path instance_dir_;
  std::string dlc_id_;
  DlcChangeFaults faults_;
  int record_ = -1;          // the record file, appended to
  std::size_t steps_ = 0;    // steps asked of faults_.proceed
  std::size_t notes_ = 0;    // lines in the record; names what is kept
  bool stopped_ = false;     // a test stopped the change as a kill would: nothing more is done
  std::map<std::string, std::size_t> noted_;  // relative paths noted, with their first line
  std::vector<std::string> lines_;
};

// Finishes or undoes, as DlcJournal::undo says, each change a killed process left in the DLC
// folders of the instance, with a line on `log` for each. "恢复中断的 DLC 操作失败 {path}: {e}".
Result<void> recover_unfinished_dlc_changes(const std::filesystem::path& instance_dir, const platform::LogSink& log);

}  // namespace vornic::packs
