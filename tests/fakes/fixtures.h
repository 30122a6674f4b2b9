#pragma once
// Files the tests read from tests/fixtures. A missing file stops the test with its full path,
// instead of surfacing later as an empty document the code under test cannot parse.

#include <filesystem>
#include <string>

namespace vornic::fakes {

// The full path of `relative` under tests/fixtures; throws std::runtime_error naming the path
// when there is no such file.
std::filesystem::path fixture_path(const std::string& relative);

// The bytes of the fixture file `relative` (e.g. "real/versions/1.20.1.json").
std::string read_fixture(const std::string& relative);

}  // namespace vornic::fakes
