#pragma once
// Where a test stops a DLC change as a killed process would, or fails its writes as a full disk
// or a folder the player cannot write would. All are empty in use.

#include <cstddef>
#include <filesystem>
#include <functional>

namespace vornic::packs {

struct DlcChangeFaults {
  // Asked before each step of the change that touches the disk, numbered from 0: false stops the
  // change there and leaves everything as a killed process leaves it.
  std::function<bool(std::size_t step)> proceed;
  // Asked before each block written into a file of the instance: a non-zero error number fails
  // that write with it.
  std::function<int()> write_error;
  // Asked before each line written into the change's record: a non-zero error number fails that
  // write with it.
  std::function<int()> record_error;
  // Asked before the undo of this change puts a place of the instance back (moves what it kept
  // there, or deletes what the change made): a non-zero error number fails that place with it.
  std::function<int(const std::filesystem::path& place)> put_back_error;
};

}  // namespace vornic::packs
