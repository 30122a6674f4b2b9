#pragma once
// Fake Java runtimes for tests: a home folder whose bin/java is a shell script that prints what
// a real runtime prints for "-version".

#include <filesystem>
#include <string>
#include <vector>

namespace vornic::fakes {

struct FakeJava {
  std::vector<std::string> stderr_lines;  // a real runtime prints its version here
  std::vector<std::string> stdout_lines;
  int exit_code = 0;
  // When set, every call but a lone "-version" runs this real java with the same arguments,
  // STANDIN_JAVA naming the fake that was called: a runtime that passes for another version.
  std::filesystem::path runs;
};

// The lines of a Java runtime of `version` ("17.0.9", "1.8.0_391") as OpenJDK prints them.
FakeJava openjdk_printing(const std::string& version);

// Writes `home`/bin/java (mode 0755, parents created) and returns its path.
std::filesystem::path write_fake_java(const std::filesystem::path& home, const FakeJava& java);

// The shell script text of a fake java; also used as an archive member.
std::string fake_java_script(const FakeJava& java);

}  // namespace vornic::fakes
