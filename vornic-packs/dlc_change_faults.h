#pragma once
// Where a test stops a DLC change as a killed process would, or fails its writes as a full disk
// would. Both are empty in use.

#include <cstddef>
#include <functional>

namespace vornic::packs {

struct DlcChangeFaults {
  // Asked before each step of the change that touches the disk, numbered from 0: false stops the
  // change there and leaves everything as a killed process leaves it.
  std::function<bool(std::size_t step)> proceed;
  // Asked before each block written into a file of the instance: a non-zero error number fails
  // that write with it.
  std::function<int()> write_error;
};

}  // namespace vornic::packs
