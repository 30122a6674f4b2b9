#include "vornic-loaders/loader_extensions.h"

#include "vornic-loaders/fabric/fabric.h"
#include "vornic-loaders/neoforge/neoforge.h"
#include "vornic-loaders/quilt/quilt.h"
#include "vornic-loaders/vanilla/vanilla.h"

namespace vornic::loaders {

LoaderExtensions::LoaderExtensions(LoaderEnvironment env, const Clock& clock)
    : env_(std::move(env)), clock_(clock) {}

template <class Raw>
LoaderRepository<Raw> LoaderExtensions::repository(Family<Raw>& family) {
  std::call_once(family.once, [&] { family.repository = LoaderRepository<Raw>::create(clock_); });
  return *family.repository;
}

namespace {

// What sets the families apart: the cache key of the complete query, how the family's document
// is fetched, and how the complete Version is read from it.
struct VanillaRule {
  static constexpr auto kComplete = static_cast<std::uint8_t>(VersionQuery::Complete);
  static auto fetch(const LoaderEnvironment& env, const VersionDescriptor& d, std::stop_token s) {
    return fetch_vanilla_document(env, d, s);
  }
  static auto query(const vanilla::VanillaMetaData& doc, const VersionDescriptor& d, const LoaderEnvironment& env,
                    std::stop_token s) {
    return vanilla::query_vanilla_version(VersionQuery::Complete, doc, d, vanilla_environment_of(env), s);
  }
};

struct FabricRule {
  static constexpr auto kComplete = static_cast<std::uint8_t>(fabric::FabricQuery::Complete);
  static auto fetch(const LoaderEnvironment& env, const VersionDescriptor& d, std::stop_token s) {
    return fabric::fetch_fabric_metadata(env, d, s);
  }
  static auto query(const fabric::FabricMetaData& p, const VersionDescriptor& d, const LoaderEnvironment& env,
                    std::stop_token s) {
    return fabric::query_fabric(fabric::FabricQuery::Complete, p, d, env, s);
  }
};

struct QuiltRule {
  static constexpr auto kComplete = static_cast<std::uint8_t>(quilt::QuiltQuery::Complete);
  static auto fetch(const LoaderEnvironment& env, const VersionDescriptor& d, std::stop_token s) {
    return quilt::fetch_quilt_metadata(env, d, s);
  }
  static auto query(const quilt::QuiltMetaData& p, const VersionDescriptor& d, const LoaderEnvironment& env,
                    std::stop_token s) {
    return quilt::query_quilt(quilt::QuiltQuery::Complete, p, d, env, s);
  }
};

struct NeoForgeRule {
  static constexpr auto kComplete = static_cast<std::uint8_t>(neoforge::NeoForgeQuery::Complete);
  static auto fetch(const LoaderEnvironment& env, const VersionDescriptor& d, std::stop_token s) {
    return neoforge::fetch_neoforge_metadata(env, d, s);
  }
  static auto query(const neoforge::NeoForgeMetaData& p, const VersionDescriptor& d, const LoaderEnvironment& env,
                    std::stop_token s) {
    return neoforge::query_neoforge(neoforge::NeoForgeQuery::Complete, p, d, env, s);
  }
};

}  // namespace

template <class Rule, class Raw>
QueryResult<SharedVersionPart> LoaderExtensions::complete(Family<Raw>& family, const VersionDescriptor& descriptor,
                                                          std::stop_token stop) {
  return repository_lookup(
      repository(family), descriptor, Rule::kComplete,
      [&](const VersionDescriptor& d, std::stop_token s) { return Rule::fetch(env_, d, s); },
      [&](const Raw& doc, const VersionDescriptor& d, std::stop_token s) { return Rule::query(doc, d, env_, s); },
      stop);
}

QueryResult<SharedVersionPart> LoaderExtensions::get_vanilla_complete(const VersionDescriptor& descriptor,
                                                                      std::stop_token stop) {
  return complete<VanillaRule>(vanilla_, descriptor, stop);
}

QueryResult<SharedVersionPart> LoaderExtensions::get_fabric_complete(const VersionDescriptor& descriptor,
                                                                     std::stop_token stop) {
  return complete<FabricRule>(fabric_, descriptor, stop);
}

QueryResult<SharedVersionPart> LoaderExtensions::get_quilt_complete(const VersionDescriptor& descriptor,
                                                                    std::stop_token stop) {
  return complete<QuiltRule>(quilt_, descriptor, stop);
}

QueryResult<SharedVersionPart> LoaderExtensions::get_neoforge_complete(const VersionDescriptor& descriptor,
                                                                       std::stop_token stop) {
  return complete<NeoForgeRule>(neoforge_, descriptor, stop);
}

QueryResult<SharedVersionPart> get_complete_metadata(LoaderExtensions& extensions,
                                                     const VersionDescriptor& descriptor, std::stop_token stop) {
  switch (descriptor.loader) {
    case Loader::Fabric: return extensions.get_fabric_complete(descriptor, stop);
    case Loader::Quilt: return extensions.get_quilt_complete(descriptor, stop);
    case Loader::NeoForge: return extensions.get_neoforge_complete(descriptor, stop);
    case Loader::Optifine:
    case Loader::Vanilla:
    case Loader::Forge:
    case Loader::VornicUpdater: break;
  }
  return extensions.get_vanilla_complete(descriptor, stop);
}

}  // namespace vornic::loaders
