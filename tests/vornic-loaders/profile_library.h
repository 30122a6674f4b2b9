#pragma once
// One library of a Fabric or Quilt profile resolved the way a launch resolves them all: as the
// only library of a profile.

#include <stop_token>

#include "vornic-loaders/profile_loader.h"

namespace vornic::fakes {

inline loaders::QueryResult<loaders::Library> resolve_one_library(const loaders::ProfileLoader& loader,
                                                                  const loaders::ProfileLibrary& library,
                                                                  const loaders::LoaderEnvironment& env) {
  loaders::LoaderProfile profile;
  profile.libraries = {library};
  auto resolved = loaders::resolve_profile_libraries(loader, profile, env, std::stop_token{});
  if (!resolved) return tl::unexpected(resolved.error());
  return resolved->at(0);
}

}  // namespace vornic::fakes
