#include "tests/fakes/fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vornic::fakes {

std::filesystem::path fixture_path(const std::string& relative) {
  std::filesystem::path path = std::filesystem::path(QUENVAR_FIXTURES_DIR) / relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("fixture file missing: " + path.string());
  return path;
}

std::string read_fixture(const std::string& relative) {
  const std::filesystem::path path = fixture_path(relative);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw std::runtime_error("fixture file unreadable: " + path.string());
  return bytes.str();
}

}  // namespace vornic::fakes
