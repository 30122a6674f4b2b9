#pragma once
// The configuration's record of the instance "inst" (id 1) that runs the fake version, for the
// tests and benchmarks that launch it; "local:inst" finds it in ".modpacks/inst".

#include <string>
#include <utility>

#include "src/config/instance_records.h"

namespace vornic::fakes {

inline quenvar::Instance fake_version_instance(std::string name, std::string modpack_id = "local:inst") {
  quenvar::Instance instance;
  instance.id = 1;
  instance.name = std::move(name);
  instance.game_version = "1.20.1";
  instance.instance_name = "inst";
  instance.modpack_id = std::move(modpack_id);
  return instance;
}

}  // namespace vornic::fakes
