/*
 * Serves the complete Version of a descriptor per loader family, each family owning a
 * LoaderRepository made on its first use. Every public getter goes through complete(), which hands
 * repository_lookup the family's cache key and a fetch and a query callback taken from a Rule
 * type. The Rule fixes which document is fetched and which reader turns it into a Version.
 * vanilla_libraries_not_for_host reads and fills the vanilla family's raw-document cache itself,
 * and get_complete_metadata picks the family by the descriptor's loader kind.
 */
#include "vornic-loaders/loader_extensions.h"

#include "vornic-loaders/neoforge/neoforge.h"
#include "vornic-loaders/profile_loader.h"
#include "vornic-loaders/vanilla/rules.h"
#include "vornic-loaders/vanilla/vanilla.h"

namespace vornic::loaders {

LoaderExtensions::LoaderExtensions(LoaderEnvironment env, const Clock& clock)
    : env_(std::move(env)), clock_(clock) {}

template <class Raw>
LoaderRepository<Raw> LoaderExtensions::repository(Family<Raw>& family) {
  // call_once runs the factory exactly once even when first lookups race; later calls copy the
  // stored repository.
  std::call_once(family.once, [&] { family.repository = LoaderRepository<Raw>::create(clock_); });
  return *family.repository;
}

namespace {

// The vanilla reader wants its own slice of the environment; the loaders take the whole.
QueryResult<VersionPart> query_vanilla(VersionQuery kind, const vanilla::VanillaMetaData& doc,
                                       const VersionDescriptor& d, const LoaderEnvironment& env, std::stop_token s) {
  // Adapts the vanilla reader to the loader-wide signature by narrowing the environment.
  return vanilla::query_vanilla_version(kind, doc, d, vanilla_environment_of(env), s);
}

// What sets the families apart: the query that asks for the complete Version (also the cache
// key), how the family's document is fetched, and how the Version is read from it.
template <auto kComplete, auto kFetch, auto kQuery>
struct FamilyRule {
  // The complete-query enumerator's value doubles as the cache key; each family has its own
  // repository, so equal numbers from different families never meet.
  static constexpr auto kKey = static_cast<std::uint8_t>(kComplete);
  static auto fetch(const LoaderEnvironment& env, const VersionDescriptor& d, std::stop_token s) {
    return kFetch(env, d, s);
  }
  template <class Raw>
  static auto query(const Raw& doc, const VersionDescriptor& d, const LoaderEnvironment& env, std::stop_token s) {
    // kComplete is passed as the kind, so a family only ever asks its reader for the complete
    // Version.
    return kQuery(kComplete, doc, d, env, s);
  }
};

using VanillaRule = FamilyRule<VersionQuery::Complete, &fetch_vanilla_document, &query_vanilla>;
// Fabric and Quilt: one install, told apart by their row.
template <const ProfileLoader& kLoader>
struct ProfileRule {
  // Fabric and Quilt use the same key; the separate fabric_ and quilt_ families keep their entries
  // apart.
  static constexpr auto kKey = static_cast<std::uint8_t>(ProfileQuery::Complete);
  static auto fetch(const LoaderEnvironment& env, const VersionDescriptor& d, std::stop_token s) {
    return fetch_loader_profile(kLoader, env, d, s);
  }
  static auto query(const LoaderProfile& doc, const VersionDescriptor& d, const LoaderEnvironment& env,
                    std::stop_token s) {
    return query_loader_profile(kLoader, ProfileQuery::Complete, doc, d, env, s);
  }
};

using FabricRule = ProfileRule<kFabricLoader>;
using QuiltRule = ProfileRule<kQuiltLoader>;
using NeoForgeRule =
    FamilyRule<neoforge::NeoForgeQuery::Complete, &neoforge::fetch_neoforge_metadata, &neoforge::query_neoforge>;

}  // namespace

template <class Rule, class Raw>
QueryResult<SharedVersionPart> LoaderExtensions::complete(Family<Raw>& family, const VersionDescriptor& descriptor,
                                                          std::stop_token stop) {
  // The callbacks capture env_ by reference and forward the descriptor and stop token the lookup
  // hands them.
  return repository_lookup(
      repository(family), descriptor, Rule::kKey,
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

QueryResult<std::set<std::string>> LoaderExtensions::vanilla_libraries_not_for_host(
    const VersionDescriptor& descriptor, std::stop_token stop) {
  LoaderRepository<vanilla::VanillaMetaData> repo = repository(vanilla_);
  const DescriptorKey key = descriptor_key(descriptor);
  // The same raw-document cache the vanilla family's lookup uses, keyed by descriptor_key.
  std::shared_ptr<const vanilla::VanillaMetaData> raw = repo.raw_cache->get(key);
  if (!raw) {
    auto fetched = fetch_vanilla_document(env_, descriptor, stop);
    if (!fetched) return tl::unexpected(std::move(fetched.error()));
    // A stop arriving after a successful fetch still cancels, so nothing is cached after a stop
    // request.
    if (stop.stop_requested()) return query_fail(QueryErrorKind::Cancelled);
    raw = std::make_shared<const vanilla::VanillaMetaData>(std::move(*fetched));
    repo.raw_cache->insert(key, raw);
  }
  std::set<std::string> refused;
  for (const vanilla::Library& library : raw->libraries) {
    // Libraries without rules are kept; only rules refusing this host's OS add the name, and the
    // set drops duplicate names.
    if (library.rules && !vanilla::rules_allow_os(*library.rules, env_.host)) refused.insert(library.name);
  }
  return refused;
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
  // Optifine, Vanilla, Forge and VornicUpdater leave the switch for the vanilla family, as does
  // any value outside the enumerators.
  return extensions.get_vanilla_complete(descriptor, stop);
}

}  // namespace vornic::loaders
