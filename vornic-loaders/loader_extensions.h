#pragma once
// The complete Version of a descriptor, built by its loader family and kept in that family's
// caches for an hour. One LoaderExtensions object serves the whole process (the launch layer
// owns it); each family's two caches are made on the family's first lookup.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <stop_token>

#include "vornic-loaders/cache/loader_repository.h"
#include "platform/clock.h"
#include "vornic-loaders/loader_environment.h"
#include "vornic-loaders/neoforge/neoforge_profile.h"
#include "vornic-loaders/profile_loader.h"
#include "vornic-loaders/vanilla/version_document.h"

namespace vornic::loaders {

using platform::Clock;

class LoaderExtensions {
 public:
  // `clock` must outlive this object.
  LoaderExtensions(LoaderEnvironment env, const Clock& clock);

  // Each gives the shared Version answer (cached for the whole descriptor) or the loader's
  // QueryError; failures are never cached.
  QueryResult<SharedVersionPart> get_vanilla_complete(const VersionDescriptor& descriptor, std::stop_token stop);
  QueryResult<SharedVersionPart> get_fabric_complete(const VersionDescriptor& descriptor, std::stop_token stop);
  QueryResult<SharedVersionPart> get_quilt_complete(const VersionDescriptor& descriptor, std::stop_token stop);
  QueryResult<SharedVersionPart> get_neoforge_complete(const VersionDescriptor& descriptor, std::stop_token stop);

  // Names of the game's own document's libraries whose rules refuse them on this host. The
  // complete Version keeps them (the install may fetch them); a class path leaves them out. The
  // document comes from the vanilla family's cache when it holds one for the descriptor.
  QueryResult<std::set<std::string>> vanilla_libraries_not_for_host(const VersionDescriptor& descriptor,
                                                                    std::stop_token stop);

  const LoaderEnvironment& environment() const { return env_; }

 private:
  template <class Raw>
  struct Family {
    std::once_flag once;
    std::optional<LoaderRepository<Raw>> repository;
  };

  template <class Raw>
  LoaderRepository<Raw> repository(Family<Raw>& family);
  // The one lookup every family shares; `Rule` says how the family fetches and reads its document.
  template <class Rule, class Raw>
  QueryResult<SharedVersionPart> complete(Family<Raw>& family, const VersionDescriptor& descriptor,
                                          std::stop_token stop);

  LoaderEnvironment env_;
  const Clock& clock_;
  Family<vanilla::VanillaMetaData> vanilla_;
  Family<LoaderProfile> fabric_;
  Family<LoaderProfile> quilt_;
  Family<neoforge::NeoForgeMetaData> neoforge_;
};

// The launch's choice by loader kind: Fabric, Quilt and NeoForge to their own loaders, every
// other kind (Vanilla, Forge, Optifine, VornicUpdater) to the vanilla one.
QueryResult<SharedVersionPart> get_complete_metadata(LoaderExtensions& extensions,
                                                     const VersionDescriptor& descriptor, std::stop_token stop);

}  // namespace vornic::loaders
