/*
 * Converts a parsed version document into the version model's parts for one host. Each part has
 * its own function that reads only the document, plus the host or descriptor where needed.
 * build_vanilla_version_without_assets runs them in a fixed order, and build_vanilla_version then
 * adds the asset objects by loading the index. query_vanilla_version sends one query kind to the
 * same functions and wraps the result in a VersionPart. Only loading the asset index touches disk
 * or network, and only it takes the stop token.
 */
#include "vornic-loaders/vanilla/vanilla.h"

#include <fmt/format.h>

#include "vornic-core/text.h"
#include "vornic-loaders/vanilla/asset_index_loader.h"
#include "vornic-loaders/vanilla/rules.h"

namespace vornic::loaders::vanilla {

namespace {

// Any library whose name contains this marker is a natives entry and is kept off the class path.
constexpr std::string_view kNativesMarker = ":natives-";

// The size comparison comes first, so the offset given to substr never underflows when the suffix
// is longer than the text.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Each search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again. Example: "natives-linux-${arch}" with "${arch}" replaced by "64" gives
// "natives-linux-64".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Aggregate initialisation, so the target record's fields must be in the order name, url, path,
// sha1, size.
template <class Record>
Record file_record(const std::string& name, const Artifact& a) {
  return Record{name, a.url, a.path, a.sha1, a.size};
}

// Splits on runs of Unicode white space; no empty items.
std::vector<std::string> split_white_space(std::string_view line) {
  std::vector<std::string> items;
  for (std::string_view item : core::split_unicode_white_space(line)) items.emplace_back(item);
  return items;
}

// Only string elements are kept; conditional objects, and any other kind of value, are dropped.
std::vector<std::string> plain_strings(const std::vector<core::json::Value>& elements) {
  std::vector<std::string> out;
  for (const core::json::Value& e : elements) {
    if (e.kind() == core::json::Value::Kind::String) out.push_back(e.as_string());
  }
  return out;
}

}  // namespace

QueryResult<loaders::JavaVersion> vanilla_java_version(const VanillaMetaData& doc) {
  if (!doc.java_version) return loaders::JavaVersion{8};
  std::uint32_t major = doc.java_version->major_version;
  // Checked before the cast: a value such as 256 would otherwise wrap to 0 in the uint8_t.
  if (major > 255) {
    return query_fail(QueryErrorKind::Conversion,
                      fmt::format("Java major version {} is out of range", major));
  }
  return loaders::JavaVersion{static_cast<std::uint8_t>(major)};
}

std::vector<loaders::Library> vanilla_libraries(const VanillaMetaData& doc) {
  std::vector<loaders::Library> out;
  for (const vanilla::Library& lib : doc.libraries) {
    // The marker test comes first, so a natives library that also has a plain artifact still stays
    // off the class path.
    if (lib.name.find(kNativesMarker) != std::string::npos) continue;
    if (lib.downloads.classifiers || !lib.downloads.artifact) continue;
    out.push_back(file_record<loaders::Library>(lib.name, *lib.downloads.artifact));
  }
  return out;
}

std::vector<Native> vanilla_natives(const VanillaMetaData& doc, const platform::HostPlatform& host) {
  // With a classifier of "natives-linux", a new-style name must end in ":natives-linux". The
  // leading colon keeps a name whose tail only partly matches from counting.
  const std::string new_style_ending = ":" + host.natives_classifier;
  std::vector<Native> out;
  for (const vanilla::Library& lib : doc.libraries) {
    if (lib.name.find(kNativesMarker) != std::string::npos && ends_with(lib.name, new_style_ending)) {
      // A library without "rules" is allowed; only present rules are evaluated.
      if (lib.rules && !rules_allow_os(*lib.rules, host)) continue;
      if (!lib.downloads.artifact) continue;
      out.push_back(file_record<Native>(lib.name, *lib.downloads.artifact));
      // A new-style match is never tried again as old style, which keeps the result to at most one
      // native per library.
      continue;
    }
    // Old style: the host's entry of the "natives" map names one of the classifiers.
    if (!lib.natives || !lib.downloads.classifiers) continue;
    if (lib.rules && !rules_allow_os(*lib.rules, host)) continue;
    // The natives map is keyed by the host's OS name exactly. No entry means this library has no
    // native for this OS.
    auto templ = lib.natives->find(host.os_name);
    if (templ == lib.natives->end()) continue;
    std::string classifier = replace_all(templ->second, "${arch}", host.bits);
    auto entry = lib.downloads.classifiers->find(classifier);
    // A classifier that the map names but the downloads lack is skipped, not reported.
    if (entry == lib.downloads.classifiers->end()) continue;
    out.push_back(file_record<Native>(lib.name, entry->second));
  }
  return out;
}

loaders::Arguments vanilla_arguments(const VanillaMetaData& doc) {
  // The modern "arguments" object takes precedence when a document has both forms.
  if (doc.arguments)
    return loaders::Arguments{plain_strings(doc.arguments->game), plain_strings(doc.arguments->jvm)};
  if (doc.minecraft_arguments)
    return loaders::Arguments{split_white_space(*doc.minecraft_arguments), std::nullopt};
  return loaders::Arguments{};
}

QueryResult<Client> vanilla_client(const VersionDescriptor& descriptor, const VanillaMetaData& doc) {
  if (!doc.downloads.client) return query_fail(QueryErrorKind::MissingField, "client");
  const DownloadEntry& e = *doc.downloads.client;
  // The file name comes from the descriptor's name plus ".jar", not from the document's id.
  return Client{"client", e.url, descriptor.name + ".jar", e.sha1, e.size};
}

loaders::AssetIndex clone_asset_index(const VanillaMetaData& doc) {
  const vanilla::AssetIndex& a = doc.asset_index;
  // A field-by-field copy from the document's index record into the model's record of the same
  // name.
  return loaders::AssetIndex{a.id, a.url, a.sha1, a.size, a.total_size};
}

QueryResult<Version> build_vanilla_version_without_assets(const VersionDescriptor& descriptor,
                                                          const VanillaMetaData& doc,
                                                          const platform::HostPlatform& host) {
  Version v;
  v.main_class = loaders::MainClass{doc.main_class};
  // The Java version is the only step here that can fail, so its error is the only one this
  // function returns.
  auto java = vanilla_java_version(doc);
  if (!java) return tl::unexpected(java.error());
  v.java_version = *java;
  v.arguments = vanilla_arguments(doc);
  v.libraries = vanilla_libraries(doc);
  v.natives = vanilla_natives(doc, host);
  // A document without a client download still builds; the client is left absent.
  if (auto client = vanilla_client(descriptor, doc)) v.client = std::move(*client);
  v.assets_index = clone_asset_index(doc);
  return v;
}

QueryResult<Version> build_vanilla_version(const VersionDescriptor& descriptor, const VanillaMetaData& doc,
                                           const VanillaEnvironment& env, std::stop_token stop) {
  // The document parts are built first, so a document error returns before any disk or network
  // work.
  auto v = build_vanilla_version_without_assets(descriptor, doc, env.host);
  if (!v) return v;
  auto assets = load_asset_index(descriptor, doc, env, stop);
  if (!assets) return tl::unexpected(assets.error());
  v->assets = std::move(*assets);
  return v;
}

QueryResult<VersionPart> query_vanilla_version(VersionQuery kind, const VanillaMetaData& doc,
                                               const VersionDescriptor& descriptor,
                                               const VanillaEnvironment& env, std::stop_token stop) {
  // Lifts any QueryResult into QueryResult<VersionPart>, passing an error through unchanged.
  auto part = [](auto&& r) -> QueryResult<VersionPart> {
    if (!r) return tl::unexpected(r.error());
    return VersionPart{std::move(*r)};
  };
  switch (kind) {
    case VersionQuery::JavaVersion: return part(vanilla_java_version(doc));
    // These parts cannot fail and are wrapped directly, without the lambda.
    case VersionQuery::MainClass: return VersionPart{loaders::MainClass{doc.main_class}};
    case VersionQuery::Libraries: return VersionPart{vanilla_libraries(doc)};
    case VersionQuery::Natives: return VersionPart{vanilla_natives(doc, env.host)};
    case VersionQuery::AssetsIndex: return VersionPart{clone_asset_index(doc)};
    case VersionQuery::Assets: return part(load_asset_index(descriptor, doc, env, stop));
    case VersionQuery::Client: return part(vanilla_client(descriptor, doc));
    case VersionQuery::Arguments: return VersionPart{vanilla_arguments(doc)};
    case VersionQuery::Complete: return part(build_vanilla_version(descriptor, doc, env, stop));
  }
  // Reached only when kind matches none of the cases above.
  return query_fail(QueryErrorKind::InvalidMetadata);
}

}  // namespace vornic::loaders::vanilla
