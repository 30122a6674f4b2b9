#include "vornic-core/archive/internal/dest_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/fakes/scoped_temp_dir.h"

namespace vornic::core::internal {
namespace {

// A temporary file is ".extract-", the process id, "-", its 8 random bytes as 16 lower-case hex
// digits, ".tmp": a name the clean-up of a folder and the people reading it recognise, and whose
// writer a sweep can tell dead or alive.
TEST(CreateTempFile, NamesAreTheProcessIdAndEightRandomBytesInLowerHex) {
  fakes::ScopedTempDir dir;
  UniqueFd dir_fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir_fd);
  const std::regex shape("\\.extract-" + std::to_string(::getpid()) + "-[0-9a-f]{16}\\.tmp");
  std::set<std::string> names;
  for (int i = 0; i < 16; ++i) {
    auto temp = create_temp_file(dir_fd.get(), "final.bin", 0644);
    ASSERT_TRUE(temp) << temp.error().message();
    SCOPED_TRACE(temp->temp_name);
    EXPECT_TRUE(std::regex_match(temp->temp_name, shape));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / temp->temp_name));
    names.insert(temp->temp_name);
  }
  EXPECT_EQ(names.size(), 16u) << "every name is a new one";
}

}  // namespace
}  // namespace vornic::core::internal
