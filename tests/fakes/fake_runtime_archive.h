#pragma once
// Runtime archives for tests: tar.gz bytes built in memory, shaped like a distribution's JRE.

#include <string>
#include <vector>

#include "tests/fakes/fake_java.h"

namespace vornic::fakes {

struct TarEntry {
  std::string name;  // "jdk-17/bin/java"; a name ending in "/" is a folder
  std::string content;
  int mode = 0644;
};

// A gzip-compressed tar archive of `entries`, in order.
std::string make_tar_gz(const std::vector<TarEntry>& entries);

// A JRE archive with one top folder: "{top}/", "{top}/bin/java" (0755, the fake java's script),
// "{top}/release" (naming `version`) and "{top}/lib/modules".
std::string fake_runtime_tar_gz(const std::string& top, const FakeJava& java, const std::string& version = "17");

}  // namespace vornic::fakes
