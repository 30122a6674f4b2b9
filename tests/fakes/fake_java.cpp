/*
 * Produces the text of a shell script that acts as a java executable, printing the given lines and
 * exiting with the given code, and writes it as home/bin/java.
 */
#include "tests/fakes/fake_java.h"

#include <sys/stat.h>

#include <fstream>

namespace vornic::fakes {
namespace {

// Single-quoted for the shell: ' becomes '\''.
std::string quoted(const std::string& text) {
  // For example it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new
  // quote opens.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

FakeJava openjdk_printing(const std::string& version) {
  FakeJava java;
  java.stderr_lines = {
      "openjdk version \"" + version + "\" 2024-01-16",
      "OpenJDK Runtime Environment (build " + version + "+1)",
      "OpenJDK 64-Bit Server VM (build " + version + "+1, mixed mode, sharing)",
  };
  return java;
}

std::string fake_java_script(const FakeJava& java) {
  std::string script = "#!/bin/sh\n";
  if (!java.runs.empty()) {
    // Any call other than exactly one "-version" argument is passed on with exec, so the real java
    // replaces the shell in the same process.
    script += "if [ \"$#\" != 1 ] || [ \"$1\" != -version ]; then\n";
    script += "  export STANDIN_JAVA=\"$0\"\n";
    script += "  exec " + quoted(java.runs.string()) + " \"$@\"\n";
    script += "fi\n";
  }
  for (const std::string& line : java.stdout_lines)
    script += "printf '%s\\n' " + quoted(line) + "\n";
  for (const std::string& line : java.stderr_lines) {
    script += "printf '%s\\n' " + quoted(line) + " >&2\n";
  }
  script += "exit " + std::to_string(java.exit_code) + "\n";
  return script;
}

std::filesystem::path write_fake_java(const std::filesystem::path& home, const FakeJava& java) {
  std::filesystem::path bin = home / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::path path = bin / "java";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << fake_java_script(java);
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace vornic::fakes
